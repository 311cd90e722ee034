#pragma once

#include <filesystem>

// Where a fuzz target keeps its device files: memory when the machine offers it, since every
// save syncs and a disk would slow each run down a hundredfold.
inline std::filesystem::path scratch() {
    const std::filesystem::path shm = "/dev/shm";
    return std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
}
