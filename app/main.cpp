// Placeholder entry point until the shell exists.
int main() { return 0; }
