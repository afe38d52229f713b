// Has the plug-in use the service named by its argument, and exits.
extern "C" bool UseService(const char* name);

int main(int argc, char** argv) { return argc == 2 && UseService(argv[1]) ? 0 : 1; }
