// What the property-list library alone costs for the region table the app stores:
//   plist_floor write FILE N  builds the user-defaults file holding N regions, as the app stores
//                             them, and replaces FILE with it durably (temporary file, sync, rename)
//   plist_floor read FILE     reads FILE and walks every region in it, reading each value
// Prints "floor plist-write-ms MS" or "floor plist-read-ms MS regions COUNT".
#include <fcntl.h>
#include <plist/plist.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The temporary file lies beside the target, so the rename stays within one file system and swaps
// the file in one step: a reader finds the old contents or the whole new ones. Any failure ends
// the process with status 1.
void writeDurably(const std::string& path, const char* data, uint32_t size) {
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The order matters: the sync runs only after a complete write, and the rename only after the
    // sync, so the final name never points at unsynced data. A short write counts as a failure.
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size) || ::fsync(fd) != 0) {
        std::perror("plist_floor: write");
        std::exit(1);
    }
    ::close(fd);
    if (::rename(temp.c_str(), path.c_str()) != 0) std::exit(1);
}

int write(const std::string& path, long n) {
    // The clock covers building the tree, encoding it and the durable write, but not the release
    // of memory, which follows the print.
    const auto start = Clock::now();
    plist_t table = plist_new_dict();
    for (long i = 0; i < n; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "g%06ld", i);
        plist_t entry = plist_new_dict();
        // Latitudes differ by region: g000000 gets 48.0 and g010000 gets 49.0.
        plist_dict_set_item(entry, "latitude", plist_new_real(48.0 + i * 1e-4));
        plist_dict_set_item(entry, "longitude", plist_new_real(11.5));
        plist_dict_set_item(entry, "radius", plist_new_real(100));
        plist_dict_set_item(entry, "notifyOnEntry", plist_new_bool(1));
        plist_dict_set_item(entry, "notifyOnExit", plist_new_bool(1));
        // The table takes ownership of the entry, as the root later does of the table, so freeing
        // the root releases everything.
        plist_dict_set_item(table, id, entry);
    }
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "saved_geofences", table);
    char* bytes = nullptr;
    uint32_t size = 0;
    plist_to_bin(root, &bytes, &size);
    writeDurably(path, bytes, size);
    std::printf("floor plist-write-ms %.3f\n", millisecondsSince(start));
    std::free(bytes);
    plist_free(root);
    return 0;
}

// Counts the node itself plus all below it, reading reals and booleans on the way. With two
// regions: root 1, table 1, and 6 for each region (its dictionary and five values), 14 in all.
long walk(plist_t node) {
    long values = 1;
    switch (plist_get_node_type(node)) {
        case PLIST_DICT: {
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                // A null key marks the end of the dictionary. Each key is a copy to be freed here,
                // while the item still belongs to the tree.
                if (!key) break;
                values += walk(item);
                std::free(key);
            }
            std::free(it);
            break;
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            break;
        }
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            break;
        }
        default:
            break;
    }
    return values;
}

int read(const std::string& path) {
    const auto start = Clock::now();
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plist_t root = nullptr;
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    // A file that can't be opened yields no bytes, so it ends here too, with the same message.
    if (!root) {
        std::fprintf(stderr, "plist_floor: %s is not a binary property list\n", path.c_str());
        return 1;
    }
    walk(root);
    // Taken before the table lookup and the print, so the figure holds only reading, parsing and
    // walking.
    const double ms = millisecondsSince(start);
    plist_t table = plist_dict_get_item(root, "saved_geofences");
    std::printf("floor plist-read-ms %.3f regions %u\n", ms, table ? plist_dict_get_size(table) : 0);
    plist_free(root);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A count that is not a number becomes 0 and writes an empty table.
    if (argc == 4 && std::strcmp(argv[1], "write") == 0) return write(argv[2], std::atol(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "read") == 0) return read(argv[2]);
    std::fprintf(stderr, "usage: plist_floor write FILE N | read FILE\n");
    return 64;
}
