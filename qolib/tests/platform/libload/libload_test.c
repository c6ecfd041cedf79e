/* A library for the LoadLibrary tests: one export. */
int qoLibLoadAnswer(void) { return 42; }
