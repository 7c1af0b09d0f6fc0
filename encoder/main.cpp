// Placeholder until the relay lands: runs nothing.
int main() { return 1; }
