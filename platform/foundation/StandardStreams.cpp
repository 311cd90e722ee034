#include "platform/foundation/StandardStreams.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace foundation {
namespace {

std::mutex guardMutex;
std::shared_ptr<const StandardStreams::Guard>& currentGuard() {
    static auto* guard = new std::shared_ptr<const StandardStreams::Guard>;  // lines may come at exit
    return *guard;
}

}  // namespace

void StandardStreams::writeLine(Stream stream, std::string_view line) {
    std::string whole(line);
    whole += '\n';
    std::FILE* file = stream == Stream::output ? stdout : stderr;
    const auto write = [&] {
        std::fwrite(whole.data(), 1, whole.size(), file);
        std::fflush(file);
    };
    std::shared_ptr<const Guard> guard;
    {
        std::lock_guard lock(guardMutex);
        guard = currentGuard();
    }
    if (guard) (*guard)(write);
    else write();
}

void StandardStreams::setGuard(Guard guard) {
    auto next = guard ? std::make_shared<const Guard>(std::move(guard)) : nullptr;
    std::lock_guard lock(guardMutex);
    currentGuard() = std::move(next);
}

}  // namespace foundation
