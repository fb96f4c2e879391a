// Stands in for the main program where the tests need a real second program that the plug-in
// starts: copied into a test's install folder as "Lumenfeed", it writes the arguments it was
// started with, one a line, into "started.txt" beside itself and ends.

#include <fstream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return 1;
    std::string folder(self, std::size_t(length));
    folder = folder.substr(0, folder.rfind('/'));
    std::ofstream out(folder + "/started.txt.part");
    for (int i = 1; i < argc; ++i)
        out << argv[i] << "\n";
    out.close();
    // Whole or not at all for the test that waits for it.
    return std::rename((folder + "/started.txt.part").c_str(), (folder + "/started.txt").c_str()) == 0 ? 0 : 1;
}
