#pragma once
// Runs a piece of a test in a child process without privileges: root opens
// any terminal and ignores exclusive use, nobody (65534) does neither.
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

// The child's exit status: what body returned (0..200), 201 when the
// privileges could not be dropped, 255 when the child did not exit.
inline int InUnprivilegedChild(const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(201);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}
