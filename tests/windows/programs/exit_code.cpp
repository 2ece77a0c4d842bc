// A setup program that installs nothing and ends with EXIT_CODE, a code with
// the top bit set as Windows reports a crashed process.
#include <windows.h>

int main() { ExitProcess(EXIT_CODE); }
