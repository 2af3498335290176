#pragma once

#include <dirent.h>

// The number of threads this process runs now (its entries in /proc/self/task).
inline int ThreadCount() {
    DIR* d = opendir("/proc/self/task");
    if (!d) return -1;
    int n = 0;
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    return n;
}
