// Opens the web build's page in headless Chromium and checks what a visitor sees:
//   node page_check.mjs SITE_DIR REFERENCE_PNG
// SITE_DIR holds index.html, talvero.js and talvero.wasm; REFERENCE_PNG is the desktop's
// offscreen frame after 300 steps with the frame rate reading 0, which is what the page's one
// frame at ?steps=300 shows (its counter has not yet closed a window).
//
// Checks, in turn: ?steps=300 stops after 300 steps with the reference's pixels on the canvas;
// ?steps=1 says so in the singular; the running loop keeps at least 30 frames a second; Escape
// stops it while the canvas has the keyboard focus, from the start and after a click, and does
// nothing while it has not; a ?steps= value that is not a plain step count, or past the most the page runs, gets a line
// saying so and the live run; a long run of steps shows its progress, leaves the page
// answering, and stops at Escape; in a 600 x 400 window the canvas fits, keeping its aspect,
// with the lines below it in view, and its pixels stay the desktop's frame, shown pixel for
// pixel, and as whole 2 x 2 blocks on a screen of twice the density.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';
import { inflateSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';

const [siteDir, referencePath] = process.argv.slice(2);
if (!siteDir || !referencePath) {
  console.error('usage: node page_check.mjs SITE_DIR REFERENCE_PNG');
  process.exit(2);
}
const width = 1000;
const height = 700;
const minimumFps = 30;

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAILED'}: ${what}`);
  if (!ok) failures++;
}

// 8-bit RGB or RGBA, not interlaced: what both the snapshot tool and Chromium write.
function decodePng(bytes) {
  let offset = 8;
  let w = 0, h = 0, channels = 0;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      w = body.readUInt32BE(0);
      h = body.readUInt32BE(4);
      const [depth, colour, , , interlace] = body.subarray(8, 13);
      channels = { 2: 3, 6: 4 }[colour];
      if (depth !== 8 || !channels || interlace !== 0) throw new Error('unsupported PNG');
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = w * channels;
  const rgb = Buffer.alloc(w * h * 3);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < h; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = previous[i];
      const c = i >= channels ? previous[i - channels] : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      line[i] = (line[i] + predictor) & 0xff;
    }
    for (let x = 0; x < w; x++) line.copy(rgb, (y * w + x) * 3, x * channels, x * channels + 3);
    previous = line;
  }
  return { width: w, height: h, rgb };
}

// Where two frames differ, and by how much.
function compare(actual, expected) {
  let count = 0, largest = 0;
  let left = Infinity, top = Infinity, right = -1, bottom = -1;
  for (let y = 0; y < expected.height; y++) {
    for (let x = 0; x < expected.width; x++) {
      const i = (y * expected.width + x) * 3;
      let d = 0;
      for (let c = 0; c < 3; c++) d = Math.max(d, Math.abs(actual.rgb[i + c] - expected.rgb[i + c]));
      if (d === 0) continue;
      count++;
      largest = Math.max(largest, d);
      left = Math.min(left, x); right = Math.max(right, x);
      top = Math.min(top, y); bottom = Math.max(bottom, y);
    }
  }
  return count === 0 ? 'identical'
    : `${count} pixels differ, by up to ${largest} levels, within (${left}, ${top})-(${right}, ${bottom})`;
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = createServer((request, response) => {
  const path = new URL(request.url, 'http://localhost').pathname;
  const file = normalize(join(siteDir, path === '/' ? 'index.html' : path));
  try {
    if (!file.startsWith(normalize(siteDir))) throw new Error('outside the site');
    const body = readFileSync(file);
    response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
    response.end(body);
  } catch {
    response.writeHead(404);
    response.end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

// SwiftShader's WebGL through ANGLE: the software GPU every machine has. Chromium's sandbox
// refuses to start as root.
const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--force-color-profile=srgb'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({
  executablePath: process.env.TALVERO_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args,
  defaultViewport: { width: 1100, height: 840, deviceScaleFactor: 1 },
});

async function open(query) {
  const page = await browser.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error') console.log(`page: ${message.text()}`);
  });
  page.on('pageerror', (error) => console.log(`page error: ${error.message}`));
  await page.goto(`${origin}/${query}`);
  return page;
}

const state = (page) => page.evaluate(() => window.talvero);
const status = (page) => page.$eval('#status', (element) => element.textContent);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Holds Escape for a few frames, as a person does.
async function holdEscape(page) {
  await page.keyboard.down('Escape');
  await sleep(200);
  await page.keyboard.up('Escape');
}

try {
  {
    const page = await open('?steps=300');
    await page.waitForFunction(() => window.talvero.stopped, { timeout: 60000 });
    const title = await page.title();
    const size = await page.$eval('canvas', (c) => [c.width, c.height, c.clientWidth, c.clientHeight]);
    check(title === 'Talvero', `the page's title is "Talvero" (${title})`);
    check(size.join() === [width, height, width, height].join(),
          `the canvas is ${width} x ${height} (${size.slice(0, 2).join(' x ')}, shown at ${size.slice(2).join(' x ')})`);
    const { step } = await state(page);
    check(step === 300, `?steps=300 stops after 300 steps (${step})`);
    check((await status(page)).includes('Stopped'), `the page says it has stopped: "${await status(page)}"`);
    const shot = decodePng(await (await page.$('canvas')).screenshot({ type: 'png' }));
    const reference = decodePng(readFileSync(referencePath));
    const ok = shot.width === width && shot.height === height;
    const difference = ok ? compare(shot, reference) : `a ${shot.width} x ${shot.height} picture`;
    check(difference === 'identical', `the canvas at ?steps=300 against the desktop's frame: ${difference}`);
    await page.close();
  }
  {
    const page = await open('?steps=1');
    await page.waitForFunction(() => window.talvero.stopped, { timeout: 60000 });
    const said = await status(page);
    check(/Stopped after 1 step\b(?!s)/.test(said), `one step, in the singular: "${said}"`);
    await page.close();
  }
  {
    const page = await open('');
    await page.waitForFunction(() => window.talvero.step > 10, { timeout: 60000 });
    const first = await state(page);
    const start = Date.now();
    await sleep(2000);
    const last = await state(page);
    const fps = ((last.step - first.step) * 1000) / (Date.now() - start);
    check(fps >= minimumFps, `the loop runs at ${fps.toFixed(1)} frames a second (at least ${minimumFps})`);
    check(!last.stopped, 'it runs on until Escape');
    await holdEscape(page);
    await page.waitForFunction(() => window.talvero.stopped, { timeout: 5000 }).catch(() => {});
    const stopped = await state(page);
    await sleep(300);
    const later = await state(page);
    check(stopped.stopped && later.step === stopped.step,
          `Escape with the canvas focused from the start stops it (at step ${stopped.step}, ${later.step} later)`);
    check((await status(page)).includes('Stopped'), `the page says it has stopped: "${await status(page)}"`);
    await page.close();
  }
  {
    const page = await open('');
    await page.waitForFunction(() => window.talvero.step > 10, { timeout: 60000 });
    await page.evaluate(() => document.activeElement.blur());
    await holdEscape(page);
    await sleep(100);
    check(!(await state(page)).stopped, 'Escape does nothing while the canvas has no keyboard focus');
    await page.click('canvas');
    await holdEscape(page);
    await page.waitForFunction(() => window.talvero.stopped, { timeout: 5000 }).catch(() => {});
    check((await state(page)).stopped, 'after a click on the canvas Escape stops it');
    await page.close();
  }
  for (const [value, says] of [
    ['-1', 'is not a number of steps'], ['abc', 'is not a number of steps'],
    ['1e12', 'is not a number of steps'], ['', 'is not a number of steps'],
    ['+300', 'is not a number of steps'], ['３００', 'is not a number of steps'],
    ['0', 'is not a number of steps'], ['1000001', 'is more than 1000000 steps'],
    ['999999999999999', 'is more than 1000000 steps'],
  ]) {
    const page = await open(`?steps=${encodeURIComponent(value)}`);
    await page.waitForFunction(() => window.talvero.step > 5, { timeout: 60000 }).catch(() => {});
    const { step, stopped } = await state(page);
    const line = await page.$eval('#note', (element) => element.textContent);
    check(line.includes(`?steps=${value} ${says}`) && step > 5 && !stopped,
          `?steps=${value} gets its line, "${line}", and the live run (at step ${step}${stopped ? ', stopped' : ''})`);
    await page.close();
  }
  {
    const asked = 200000;
    const page = await open(`?steps=${asked}`);
    await page.waitForFunction(() => window.talvero.step > 0, { timeout: 60000 }).catch(() => {});
    // Each look at the page is answered while it steps, not after.
    let slowest = 0;
    const first = await state(page);
    for (let i = 0; i < 5; i++) {
      const start = Date.now();
      await page.evaluate(() => document.title);
      slowest = Math.max(slowest, Date.now() - start);
      await sleep(200);
    }
    const later = await state(page);
    const progress = await status(page);
    check(slowest < 1000, `while ${asked} steps run the page answers within ${slowest} ms (under 1000)`);
    check(later.step > first.step && !later.stopped,
          `the steps go on over frames (${first.step}, then ${later.step})`);
    check(/^stepping: [0-9]+ % — Escape stops$/.test(progress), `the page shows the progress: "${progress}"`);
    await holdEscape(page);
    await page.waitForFunction(() => window.talvero.stopped, { timeout: 5000 }).catch(() => {});
    const stopped = await state(page);
    await sleep(300);
    const after = await state(page);
    const line = await status(page);
    check(stopped.stopped && stopped.step < asked && after.step === stopped.step,
          `Escape stops the steps (at ${stopped.step} of ${asked}, ${after.step} later)`);
    check(line.includes(`Stopped after ${stopped.step} of ${asked} steps`) && line.includes('Reload'),
          `the page says it stopped and how to start again: "${line}"`);
    await page.close();
  }
  {
    const page = await browser.newPage();
    await page.setViewport({ width: 600, height: 400, deviceScaleFactor: 1 });
    page.on('pageerror', (error) => console.log(`page error: ${error.message}`));
    await page.goto(`${origin}/?steps=300`);
    await page.waitForFunction(() => window.talvero.stopped, { timeout: 60000 });
    const layout = await page.evaluate(() => {
      const box = (selector) => {
        const { left, top, right, bottom, width, height } =
          document.querySelector(selector).getBoundingClientRect();
        return { left, top, right, bottom, width, height };
      };
      const c = document.querySelector('canvas');
      return {
        pixels: [c.width, c.height],
        canvas: box('canvas'),
        status: box('#status'),
        scrolls: document.documentElement.scrollWidth > innerWidth ||
                 document.documentElement.scrollHeight > innerHeight,
      };
    });
    const { canvas, pixels } = layout;
    check(pixels.join() === [width, height].join(), `its pixels stay ${width} x ${height} (${pixels.join(' x ')})`);
    check(canvas.left >= 0 && canvas.top >= 0 && canvas.right <= 600 && canvas.bottom <= 400 &&
          Math.abs(canvas.width * height - canvas.height * width) <= width,
          `in a 600 x 400 window the canvas fits, ${canvas.width.toFixed(1)} x ${canvas.height.toFixed(1)} at (${canvas.left.toFixed(1)}, ${canvas.top.toFixed(1)})`);
    check(layout.status.bottom <= 400 && !layout.scrolls,
          `the page does not scroll and the line below the canvas shows (its bottom at ${layout.status.bottom.toFixed(1)})`);
    check((await status(page)).includes('Reload'), `it says how to start again: "${await status(page)}"`);

    // Grown again, the canvas shows its own pixels one for one: the desktop's frame.
    await page.setViewport({ width: 1100, height: 840, deviceScaleFactor: 1 });
    await sleep(300);
    const reference = decodePng(readFileSync(referencePath));
    const shot = decodePng(await (await page.$('canvas')).screenshot({ type: 'png' }));
    const whole = shot.width === width && shot.height === height;
    check(whole && compare(shot, reference) === 'identical',
          `the canvas after the small window against the desktop's frame: ${whole ? compare(shot, reference) : `${shot.width} x ${shot.height}`}`);

    // Twice the density: each of its pixels a block of 2 x 2 of the same colour.
    await page.setViewport({ width: 1100, height: 840, deviceScaleFactor: 2 });
    await sleep(300);
    const dense = decodePng(await (await page.$('canvas')).screenshot({ type: 'png' }));
    let blocks = 'identical';
    if (dense.width !== 2 * width || dense.height !== 2 * height) {
      blocks = `a ${dense.width} x ${dense.height} picture`;
    } else {
      const halved = { width, height, rgb: Buffer.alloc(width * height * 3) };
      let mixed = 0;
      for (let y = 0; y < dense.height; y++) {
        for (let x = 0; x < dense.width; x++) {
          const from = (y * dense.width + x) * 3;
          const to = ((y >> 1) * width + (x >> 1)) * 3;
          if (x % 2 === 0 && y % 2 === 0) dense.rgb.copy(halved.rgb, to, from, from + 3);
          else if (dense.rgb.compare(halved.rgb, to, to + 3, from, from + 3) !== 0) mixed++;
        }
      }
      blocks = mixed ? `${mixed} screen pixels differ from their block` : compare(halved, reference);
    }
    check(blocks === 'identical', `at a device pixel ratio of 2, 2 x 2 blocks of the desktop's frame: ${blocks}`);
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
console.log(failures === 0 ? 'web page: all checks passed' : `web page: ${failures} checks failed`);
process.exit(failures === 0 ? 0 : 1);
