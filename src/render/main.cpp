// kestrix64-render: see render/render.h.
#include "render/render.h"

#include <csignal>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // A file size limit then fails the write with EFBIG, which is reported
    // like a full disk, instead of ending the program without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    return RunRender(std::vector<std::string>(argv + 1, argv + argc), TRenderStdio{});
}
