/*
 * Reads and writes property lists in the binary "bplist00" form: a magic, the objects, a table of
 * their offsets and a trailer, with containers naming their children by index into the table.
 * Reader checks the trailer, counts references and then builds the value from the top object down.
 * Writer sizes its buffers, writes scalars, then containers, table and trailer. Bad bytes throw
 * Malformed; values the form cannot hold throw PlatformException, in validate as in encode. Reader
 * and Writer keep views of the caller's data, which must outlive them.
 */
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/foundation/PlatformException.h"
#include "platform/foundation/UTF8.h"

namespace foundation {
namespace {

constexpr std::string_view kMagic = "bplist00";
constexpr std::size_t kTrailerSize = 32;
// Containers nest at most this deep: far beyond any real file, and a bound on the recursion.
constexpr int kDepthLimit = 512;
// U+FFFF: opens an escaped key.
constexpr std::string_view kEscape = "\xEF\xBF\xBF";

[[noreturn]] void malformed(const std::string& why) { throw PropertyList::Malformed(why); }

// The first byte is the highest: 01 02 gives 1 * 256 + 2 = 258. At most 8 bytes fit the result.
std::uint64_t readBigEndian(const unsigned char* p, std::size_t size) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i) v = (v << 8) | p[i];
    return v;
}

// UTF-8 (with lone surrogates in their three-byte form) to UTF-16 units; none when the bytes
// are not such text.
std::optional<std::u16string> toUtf16(std::string_view s) {
    std::u16string out;
    // One unit per byte is enough: a character of four bytes becomes two units, and shorter ones
    // become one.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t n;
        const auto decoded = decodeUTF8(s, i, n);
        if (!decoded) return std::nullopt;
        char32_t c = *decoded;
        if (c >= 0x10000) {
            // Splits a character beyond 16 bits into a surrogate pair. U+1F600 leaves 0xF600,
            // whose upper bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += n;
    }
    return out;
}

// Rewrites a key holding U+0000, which the reader refuses in a stored key. With E for the escape
// mark, the result opens with E, each U+0000 becomes E0 and each E becomes EE: a, U+0000, b is
// stored as EaE0b. A key that opens with E by itself is escaped too, or it would be taken for an
// escaped one when read.
std::string escapeKey(const std::string& key) {
    if (key.find('\0') == std::string::npos && !key.starts_with(kEscape)) return key;
    std::string out(kEscape);
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (key[i] == '\0') {
            out += kEscape;
            out += '0';
        } else if (key.compare(i, kEscape.size(), kEscape) == 0) {
            out += kEscape;
            out += kEscape;
            // The loop's own step adds the mark's last byte.
            i += kEscape.size() - 1;
        } else {
            out += key[i];
        }
    }
    return out;
}

// The key an escaped one stands for; a key that is not a well-formed escape stands for itself.
std::string unescapeKey(std::string key) {
    if (!key.starts_with(kEscape)) return key;
    std::string out;
    // Starts after the opening mark and undoes one escape at a time: from EaE0b it takes a, turns
    // E0 into U+0000 and takes b.
    for (std::size_t i = kEscape.size(); i < key.size(); ++i) {
        if (key.compare(i, kEscape.size(), kEscape) != 0) {
            out += key[i];
            continue;
        }
        i += kEscape.size();
        if (i < key.size() && key[i] == '0') {
            out += '\0';
        } else if (key.compare(i, kEscape.size(), kEscape) == 0) {
            out += kEscape;
            i += kEscape.size() - 1;
        } else {
            // The mark is followed by neither '0' nor another mark, or ends the key, so this was
            // no escaped key and it is returned whole.
            return key;
        }
    }
    return out;
}

void validateText(const std::string& s) {
    // Plain ASCII is valid as it is and skips the conversion below, which is run just to see
    // whether it fails.
    if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return;
    if (!toUtf16(s)) throw PlatformException("NSInvalidArgumentException", "Attempt to insert text that is not UTF-8");
}

// Builds a value from bytes it does not own. The constructor checks the trailer, so that offsetOf
// can read the table without further tests; the offsets found there are checked by span. For
// containers, object() and parse() call each other, one level deeper each time.
class Reader {
public:
    explicit Reader(std::string_view bytes)
        : d_(reinterpret_cast<const unsigned char*>(bytes.data())), n_(bytes.size()) {
        // The least length is 8 + 1 + 32 = 41 bytes. It is tested before the trailer is touched,
        // which would otherwise begin before the data.
        if (n_ < kMagic.size() + 1 + kTrailerSize || bytes.substr(0, kMagic.size()) != kMagic)
            malformed("not a binary property list");
        // The trailer's first six bytes are not looked at. Then come the widths of an offset and
        // of a reference, one byte each, and three numbers of 8 bytes.
        const unsigned char* t = d_ + n_ - kTrailerSize;
        offsetSize_ = t[6];
        refSize_ = t[7];
        count_ = readBigEndian(t + 8, 8);
        top_ = readBigEndian(t + 16, 8);
        tableOffset_ = readBigEndian(t + 24, 8);
        const auto validSize = [](std::size_t s) { return s == 1 || s == 2 || s == 4 || s == 8; };
        if (!validSize(offsetSize_) || !validSize(refSize_)) malformed("bad trailer sizes");
        const std::uint64_t end = n_ - kTrailerSize;
        // The order matters: the subtraction cannot wrap once tableOffset_ is known to be at most
        // `end`, and dividing avoids a product that could overflow. With `end` 28, the table at 20
        // and offsets of one byte, at most 8 objects fit.
        if (count_ == 0 || top_ >= count_ || tableOffset_ < kMagic.size() || tableOffset_ > end ||
            count_ > (end - tableOffset_) / offsetSize_)
            malformed("bad trailer");
        // By now count_ is bounded by the file's length, so a damaged trailer cannot ask for a
        // huge allocation.
        state_.assign(count_, 0);
        countReferences();
    }

    Value top() { return object(top_, 0); }

private:
    // The bytes [at, at + size) of the object area, or malformed.
    const unsigned char* span(std::uint64_t at, std::uint64_t size) const {
        // Compares without adding `at` and `size`, whose sum could wrap around and pass. Objects
        // must end where the offset table begins.
        if (at < kMagic.size() || at > tableOffset_ || size > tableOffset_ - at) malformed("object beyond its area");
        return d_ + at;
    }

    std::uint64_t offsetOf(std::uint64_t ref) const {
        if (ref >= count_) malformed("reference beyond the object table");
        return readBigEndian(d_ + tableOffset_ + ref * offsetSize_, offsetSize_);
    }

    // The count in a marker's low nibble, or in the integer after it; advances `at`.
    std::uint64_t length(unsigned info, std::uint64_t& at) const {
        // A nibble of 0 to 14 is the count itself, while 15 says that an integer object follows.
        // In AF 10 14 the list's count is 0x14, that is 20, and `at` moves on by two bytes.
        if (info != 0x0F) return info;
        const unsigned char marker = *span(at, 1);
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) malformed("bad length");
        const std::size_t size = std::size_t{1} << (marker & 0x0F);
        const std::uint64_t v = readBigEndian(span(at + 1, size), size);
        at += 1 + size;
        return v;
    }

    std::uint64_t ref(const unsigned char* p) const { return readBigEndian(p, refSize_); }

    std::string text(std::uint64_t ref, int depth, bool isKey) {
        const Value v = object(ref, depth);
        if (!v.isText()) malformed("a key that is not text");
        // Tested before unescaping, since a U+0000 may come only out of an escape.
        if (isKey && v.text().find('\0') != std::string::npos) malformed("a key holding U+0000");
        return isKey ? unescapeKey(v.text()) : v.text();
    }

    // Notes, for each object, whether more than one container refers to it: only those are
    // kept once read, so that a file that refers to one object from many places is still read
    // in time linear in its size. Looks only at containers' headers and references; anything
    // malformed is left for the reading proper to refuse, if it is reached at all.
    void countReferences() {
        shared_.assign(count_, 0);
        for (std::uint64_t i = 0; i < count_; ++i) {
            try {
                std::uint64_t at = offsetOf(i);
                const unsigned char marker = *span(at, 1);
                ++at;
                const unsigned type = marker >> 4;
                if (type != 0xA && type != 0xD) continue;
                std::uint64_t refs = length(marker & 0x0F, at);
                // Bounds the count by the room left before it is doubled or looped over. A record
                // needs two references for each entry.
                if (refs > (tableOffset_ - at) / refSize_ / (type == 0xD ? 2 : 1)) continue;
                if (type == 0xD) refs *= 2;
                const unsigned char* p = span(at, refs * refSize_);
                for (std::uint64_t k = 0; k < refs; ++k) {
                    const std::uint64_t r = ref(p + k * refSize_);
                    // Stops at 2, which already means "more than one", so that a byte is enough
                    // however many references there are.
                    if (r < count_ && shared_[r] < 2) ++shared_[r];
                }
            } catch (const PropertyList::Malformed&) {
            }
        }
        // The top object is asked for from outside the file as well, so its value is kept like
        // that of a shared one.
        shared_[top_] = 2;
    }

    // Gives the value of one object and guards the recursion. state_ goes from 0 to 1 while the
    // object and its children are read, and to 2 afterwards.
    Value object(std::uint64_t ref, int depth) {
        if (ref >= count_) malformed("reference beyond the object table");
        if (state_[ref] == 2) {
            if (const auto it = memo_.find(ref); it != memo_.end()) return it->second;
        }
        // State 1 means that a call further up is still reading this object. A list whose single
        // item is itself comes back here at once and is refused, instead of recursing to the depth
        // limit.
        if (state_[ref] == 1) malformed("a container that holds itself");
        if (depth > kDepthLimit) malformed("containers nested too deep");
        state_[ref] = 1;
        Value v = parse(offsetOf(ref), depth);
        state_[ref] = 2;
        // An object with one reference is not kept, as nothing else will ask for it and the copy
        // would be wasted.
        if (shared_[ref] > 1) memo_.emplace(ref, v);
        return v;
    }

    // The marker's high nibble chooses the kind, and its low nibble gives a size or count. `at`
    // stands just after the marker from here on.
    Value parse(std::uint64_t at, int depth) {
        const unsigned char marker = *span(at, 1);
        const unsigned info = marker & 0x0F;
        ++at;
        switch (marker >> 4) {
            case 0x0:
                if (marker == 0x08) return Value(false);
                if (marker == 0x09) return Value(true);
                malformed("unknown object");
            case 0x1: {
                if (info > 4) malformed("bad integer size");
                // The nibble is an exponent: 0 stands for 1 byte, 3 for 8 and 4 for 16.
                const std::size_t size = std::size_t{1} << info;
                const unsigned char* p = span(at, size);
                // Sixteen bytes are accepted when the value fits 64 bits: a zero upper half gives
                // an unsigned number, and an upper half of all ones with the lower half's top bit
                // set gives a negative one. All 16 bytes FF are -1.
                if (size == 16) {
                    const std::uint64_t high = readBigEndian(p, 8), low = readBigEndian(p + 8, 8);
                    if (high == 0) return Value(low);
                    if (high == ~std::uint64_t{0} && (low >> 63)) return Value(static_cast<std::int64_t>(low));
                    malformed("an integer beyond 64 bits");
                }
                // Words of 8 bytes are signed; shorter ones are unsigned and fit either way.
                return Value(static_cast<std::int64_t>(readBigEndian(p, size)));
            }
            case 0x2: {
                if (info == 2) return Value(static_cast<double>(std::bit_cast<float>(
                                   static_cast<std::uint32_t>(readBigEndian(span(at, 4), 4)))));
                if (info == 3) return Value(std::bit_cast<double>(readBigEndian(span(at, 8), 8)));
                malformed("bad real size");
            }
            case 0x3:
                if (marker != 0x33) malformed("bad date");
                return Value(std::make_shared<Date>(std::bit_cast<double>(readBigEndian(span(at, 8), 8))));
            case 0x4: {
                const std::uint64_t size = length(info, at);
                // span checks the length before the copy is made, so a damaged length cannot ask
                // for more than the file holds.
                return Value(std::make_shared<Data>(std::string(reinterpret_cast<const char*>(span(at, size)), size)));
            }
            case 0x5: {
                const std::uint64_t size = length(info, at);
                const unsigned char* p = span(at, size);
                std::string out;
                out.reserve(size);
                // Bytes beyond ASCII are read as Latin-1, as the format's own readers do.
                for (std::uint64_t i = 0; i < size; ++i) appendUTF8(out, p[i]);
                return Value(std::move(out));
            }
            case 0x6: {
                const std::uint64_t units = length(info, at);
                // Tested by division, because doubling a huge count could wrap around and get past
                // span.
                if (units > (tableOffset_ - at) / 2) malformed("object beyond its area");
                const unsigned char* p = span(at, units * 2);
                std::string out;
                out.reserve(units);
                for (std::uint64_t i = 0; i < units; ++i) {
                    std::uint32_t c = readBigEndian(p + 2 * i, 2);
                    // Joins a high surrogate with the low one after it: D83D DE00 gives 0x10000 +
                    // 0xF400 + 0x200 = 0x1F600. A surrogate without its partner goes to appendUTF8
                    // as it is.
                    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
                        const std::uint32_t low = readBigEndian(p + 2 * i + 2, 2);
                        if (low >= 0xDC00 && low < 0xE000) {
                            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                            // The low half has been used up with the high one.
                            ++i;
                        }
                    }
                    appendUTF8(out, c);
                }
                return Value(std::move(out));
            }
            case 0x8: {
                // The nibble holds the size less one, so 0x80 has one byte after it and 0x83 has
                // four.
                const std::size_t size = info + 1;
                if (size > 8) malformed("bad uid size");
                return Value(std::make_shared<UID>(readBigEndian(span(at, size), size)));
            }
            case 0xA: {
                const std::uint64_t count = length(info, at);
                // Comes before the reserve, which would otherwise trust a count taken straight
                // from the file.
                if (count > (tableOffset_ - at) / refSize_) malformed("object beyond its area");
                const unsigned char* p = span(at, count * refSize_);
                List items;
                items.reserve(count);
                for (std::uint64_t i = 0; i < count; ++i) items.push_back(object(ref(p + i * refSize_), depth + 1));
                return Value(std::move(items));
            }
            case 0xD: {
                const std::uint64_t count = length(info, at);
                if (count > (tableOffset_ - at) / refSize_ / 2) malformed("object beyond its area");
                const unsigned char* p = span(at, count * refSize_ * 2);
                Record record;
                // All key references come first, then all value references: with two entries the
                // keys are at 0 and 1 and their values at 2 and 3. When a key comes twice, the
                // later value replaces the earlier one.
                for (std::uint64_t i = 0; i < count; ++i) {
                    std::string key = text(ref(p + i * refSize_), depth + 1, true);
                    // Keys usually come sorted, as written here: the end is then the right place.
                    record.insert_or_assign(record.end(), std::move(key), object(ref(p + (count + i) * refSize_), depth + 1));
                }
                return Value(std::move(record));
            }
            default: malformed("unknown object");
        }
    }

    const unsigned char* d_;
    std::uint64_t n_;
    std::size_t offsetSize_ = 0, refSize_ = 0;
    // tableOffset_ is also the end of the object area, which the bounds checks rely on.
    std::uint64_t count_ = 0, top_ = 0, tableOffset_ = 0;
    std::unordered_map<std::uint64_t, Value> memo_;  // objects referred to more than once, once read
    std::vector<unsigned char> shared_;             // references to each object: 0, 1, or 2 for more
    std::vector<unsigned char> state_;              // 0 not read, 1 being read, 2 read
};

// The form uses widths of 1, 2, 4 and 8 bytes, so a number that needs three takes four: 255 gives
// 1, 256 gives 2 and 65536 gives 4.
std::size_t bytesFor(std::uint64_t v) {
    if (v <= 0xFF) return 1;
    if (v <= 0xFFFF) return 2;
    if (v <= 0xFFFFFFFF) return 4;
    return 8;
}

// Writes in two passes: the first writes every scalar and text (each distinct one once, found by
// hashing) and numbers every container, noting its children; once the number of objects is known,
// and with it the width of a reference, the second writes the containers.
class Writer {
public:
    // Good for one call per Writer: the numbering and the tables of objects already written build
    // up along the way, and the buffer is moved out at the end.
    std::string run(const Value& top) {
        // Every buffer sized once, for about the most it can need: grown as the objects come, they
        // would be copied over and over and touch about twice the memory. Room never used costs
        // nothing (its pages are never touched).
        Sizes sizes;
        sizes.count(top);
        const std::size_t objects = sizes.containers + sizes.leaves;
        offsets_.reserve(objects);
        containers_.reserve(sizes.containers);
        childRefs_.reserve(sizes.refs);
        out_.reserve(kMagic.size() + sizes.bytes + 9 * (objects + 1) +
                     (sizes.refs + objects) * bytesFor(objects) + kTrailerSize);
        // Set before any object is written, because offsets count from the file's first byte: the
        // first scalar lands at offset 8.
        out_ = kMagic;
        // Writes all scalars and fills containers_ and childRefs_; no container has bytes yet.
        const std::uint64_t topRef = write(top);
        refSize_ = bytesFor(offsets_.size());
        for (const Container& c : containers_) {
            // Replaces the placeholder that reserve() left, now that the container's place is
            // known.
            offsets_[c.ref] = out_.size();
            marker(c.type, c.count);
            for (std::size_t i = c.first; i < c.first + c.refs; ++i) putBigEndian(childRefs_[i], refSize_);
        }
        // The table lies behind all objects, so a width that holds its offset holds theirs too.
        // With the table at 300, entries take two bytes and an offset of 8 is written 00 08.
        const std::uint64_t tableOffset = out_.size();
        const std::size_t offsetSize = bytesFor(tableOffset);
        out_.reserve(out_.size() + offsets_.size() * offsetSize + kTrailerSize);
        for (std::uint64_t o : offsets_) putBigEndian(o, offsetSize);
        // The trailer in the layout Reader expects: 6 unused bytes, 2 widths and three numbers of
        // 8 bytes make 32.
        out_.append(6, '\0');
        out_ += static_cast<char>(offsetSize);
        out_ += static_cast<char>(refSize_);
        putBigEndian(offsets_.size(), 8);
        putBigEndian(topRef, 8);
        putBigEndian(tableOffset, 8);
        return std::move(out_);
    }

private:
    // What a value writes, at most: containers, references to children, other objects (record
    // keys included), and the bytes of texts (as UTF-16) and data; escaped keys may write more.
    struct Sizes {
        std::size_t containers = 0, refs = 0, leaves = 0, bytes = 0;
        // Walks the value as write() does but counts each repeated text or number again, although
        // it is written once, so the result errs on the large side.
        void count(const Value& v) {
            switch (v.kind()) {
                case Value::Kind::List:
                    ++containers;
                    refs += v.asList().size();
                    for (const Value& item : v.asList()) count(item);
                    return;
                case Value::Kind::Record:
                    ++containers;
                    refs += 2 * v.asRecord().size();
                    leaves += v.asRecord().size();
                    for (const auto& [key, item] : v.asRecord()) {
                        // UTF-16 takes at most two bytes for each UTF-8 byte; the extra six leave
                        // some room for an escape.
                        bytes += 2 * key.size() + 2 * kEscape.size();
                        count(item);
                    }
                    return;
                case Value::Kind::Text:
                    ++leaves;
                    bytes += 2 * v.text().size();
                    return;
                case Value::Kind::Object:
                    ++leaves;
                    if (const auto data = v.objectAs<Data>()) bytes += data->bytes().size();
                    return;
                default: ++leaves; return;
            }
        }
    };

    // A container the first pass has numbered but not written, with all that the second pass needs
    // to write it.
    struct Container {
        std::uint64_t ref;
        unsigned type;        // 0xA list, 0xD record
        std::uint64_t count;  // entries
        std::size_t first;    // its children's references in childRefs_
        // Equal to count for a list and twice that for a record, whose keys precede its values.
        std::size_t refs;
    };

    static PlatformException notPropertyList(const Value& v) {
        return {"NSInvalidArgumentException", "Attempt to insert non-property list object " + v.description()};
    }

    void putBigEndian(std::uint64_t v, std::size_t size) {
        char bytes[8];
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((v >> (8 * (size - 1 - i))) & 0xFF);
        out_.append(bytes, size);
    }

    void marker(unsigned type, std::uint64_t length) {
        // The value 15 is taken as the sign that a length follows. A text of 14 bytes opens with
        // 5E, one of 15 with 5F 10 0F.
        if (length < 0x0F) {
            out_ += static_cast<char>((type << 4) | length);
            return;
        }
        out_ += static_cast<char>((type << 4) | 0x0F);
        const std::size_t size = bytesFor(length);
        // Turns the width into the exponent the marker wants: 1, 2 and 4 bytes give 0, 1 and 2.
        out_ += static_cast<char>(0x10 | std::countr_zero(size));
        putBigEndian(length, size);
    }

    // Numbers the next object and notes the buffer's end as its offset, so the object's bytes must
    // be appended right after, with no other object between.
    std::uint64_t begin() {
        offsets_.push_back(out_.size());
        return offsets_.size() - 1;
    }

    // A reference for a container whose bytes the second pass writes.
    std::uint64_t reserve() {
        offsets_.push_back(0);
        return offsets_.size() - 1;
    }

    // `s` must outlive the writer (it is a value's own text, or kept in escapedKeys_).
    std::uint64_t writeText(std::string_view s) {
        // Equal texts share one object, whether they are keys or values: the second one returns
        // the first one's reference and writes nothing.
        const auto [it, fresh] = texts_.try_emplace(s, 0);
        if (!fresh) return it->second;
        const std::uint64_t ref = begin();
        it->second = ref;
        // One byte per character is kept for pure ASCII, because the reader takes higher bytes of
        // this kind as Latin-1. Any other text goes out whole as UTF-16, and its marker counts
        // units, not bytes.
        if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            marker(0x5, s.size());
            out_ += s;
        } else {
            const auto units = toUtf16(s);
            if (!units) {
                // The entry names an object that got no bytes, so it is taken back before the
                // throw.
                texts_.erase(it);
                throw PlatformException("NSInvalidArgumentException", "Attempt to insert text that is not UTF-8");
            }
            marker(0x6, units->size());
            for (char16_t u : *units) putBigEndian(u, 2);
        }
        return ref;
    }

    std::uint64_t writeKey(const std::string& key) {
        if (key.find('\0') == std::string::npos && !key.starts_with(kEscape)) return writeText(key);
        // texts_ keeps a view of this string. A deque leaves its elements in place as it grows at
        // the end, whereas a vector could move them and leave the view dangling.
        escapedKeys_.push_back(escapeKey(key));
        return writeText(escapedKeys_.back());
    }

    // One object per distinct scalar: `bits` tells them apart within their kind.
    template <typename Emit>
    std::uint64_t scalar(std::unordered_map<std::uint64_t, std::uint64_t>& seen, std::uint64_t bits, Emit emit) {
        // On first sight the offset is noted and `emit` appends the marker and bytes; a repeat
        // writes nothing.
        const auto [it, fresh] = seen.try_emplace(bits, 0);
        if (!fresh) return it->second;
        it->second = begin();
        emit();
        return it->second;
    }

    std::uint64_t write(const Value& v) {
        switch (v.kind()) {
            case Value::Kind::Boolean: {
                std::optional<std::uint64_t>& slot = v.boolValue() ? trueRef_ : falseRef_;
                if (!slot) {
                    slot = begin();
                    out_ += static_cast<char>(v.boolValue() ? 0x09 : 0x08);
                }
                return *slot;
            }
            case Value::Kind::Integer: {
                const std::uint64_t u = v.unsignedValue();
                // Two tables, because the same 64 bits can mean -1 or 2^64 - 1 and must not share
                // an object.
                auto& seen = v.isUnsignedBeyondSigned() ? unsignedBeyond_ : integers_;
                return scalar(seen, u, [&] {
                    if (v.isUnsignedBeyondSigned()) {
                        // Eight bytes would be read back as signed, so the number takes the
                        // 16-byte form with an upper half of zero.
                        out_ += static_cast<char>(0x14);
                        putBigEndian(0, 8);
                        putBigEndian(u, 8);
                    } else if (v.integerValue() < 0 || bytesFor(u) == 8) {
                        // Negative numbers need the full width, since shorter ones are read as
                        // unsigned: -1 in one byte would come back as 255.
                        out_ += static_cast<char>(0x13);
                        putBigEndian(u, 8);
                    } else {
                        // The shortest width that holds the number: 300 becomes 11 01 2C.
                        const std::size_t size = bytesFor(u);
                        out_ += static_cast<char>(0x10 | std::countr_zero(size));
                        putBigEndian(u, size);
                    }
                });
            }
            case Value::Kind::Double: {
                // Compared by bits, so 0.0 and -0.0 remain two objects, and a NaN matches one with
                // the same bits although it is not equal to itself.
                const std::uint64_t bits = std::bit_cast<std::uint64_t>(v.doubleValue());
                return scalar(doubles_, bits, [&] {
                    out_ += static_cast<char>(0x23);
                    putBigEndian(bits, 8);
                });
            }
            case Value::Kind::Text: return writeText(v.text());
            case Value::Kind::List: {
                const List& list = v.asList();
                // Marks where this list's references start on the shared stack. For [[1, 2], 3]
                // the inner list pushes 0 and 1, takes them off as it becomes object 2, and the
                // outer list is left with 2 and 3.
                const std::size_t base = pending_.size();
                for (const Value& item : list) {
                    const std::uint64_t ref = write(item);
                    pending_.push_back(ref);
                }
                return container(0xA, list.size(), base);
            }
            case Value::Kind::Record: {
                const Record& record = v.asRecord();
                const std::size_t base = pending_.size();
                // Two loops, because the form wants all keys before all values; both follow the
                // record's own order, so the pairs match.
                for (const auto& entry : record) {
                    const std::uint64_t ref = writeKey(entry.first);
                    pending_.push_back(ref);
                }
                for (const auto& entry : record) {
                    const std::uint64_t ref = write(entry.second);
                    pending_.push_back(ref);
                }
                return container(0xD, record.size(), base);
            }
            case Value::Kind::Object: {
                if (const auto date = v.objectAs<Date>()) {
                    // Dates, data and UIDs are not looked up among earlier ones, so one used in
                    // two places is written twice.
                    const std::uint64_t ref = begin();
                    out_ += static_cast<char>(0x33);
                    putBigEndian(std::bit_cast<std::uint64_t>(date->timeIntervalSinceReferenceDate()), 8);
                    return ref;
                }
                if (const auto data = v.objectAs<Data>()) {
                    const std::uint64_t ref = begin();
                    marker(0x4, data->bytes().size());
                    out_ += data->bytes();
                    return ref;
                }
                if (const auto uid = v.objectAs<UID>()) {
                    const std::uint64_t ref = begin();
                    const std::size_t size = bytesFor(uid->value());
                    // The nibble holds the size less one: a UID of 300 is written 81 01 2C.
                    out_ += static_cast<char>(0x80 | (size - 1));
                    putBigEndian(uid->value(), size);
                    return ref;
                }
                throw notPropertyList(v);
            }
            default: throw notPropertyList(v);
        }
    }

    // The container whose children's references are pending_ from `base` on; they leave pending_.
    std::uint64_t container(unsigned type, std::uint64_t count, std::size_t base) {
        // Numbered after its children, so a container's reference is higher than theirs.
        const std::uint64_t ref = reserve();
        // childRefs_.size() is where the children are about to go, so it has to be taken before
        // the insert below.
        containers_.push_back({ref, type, count, childRefs_.size(), pending_.size() - base});
        childRefs_.insert(childRefs_.end(), pending_.begin() + static_cast<std::ptrdiff_t>(base), pending_.end());
        pending_.resize(base);
        return ref;
    }

    std::string out_;
    std::size_t refSize_ = 1;
    std::vector<std::uint64_t> offsets_;  // by reference
    std::vector<Container> containers_;
    std::vector<std::uint64_t> childRefs_;
    // The children's references of the containers being written, innermost last: one stack for
    // all rather than a list per container.
    std::vector<std::uint64_t> pending_;
    // The keys are views into the value's texts or escapedKeys_, not copies.
    std::unordered_map<std::string_view, std::uint64_t> texts_;
    std::deque<std::string> escapedKeys_;
    std::unordered_map<std::uint64_t, std::uint64_t> integers_, unsignedBeyond_, doubles_;
    std::optional<std::uint64_t> trueRef_, falseRef_;
};

}  // namespace

Value PropertyList::decode(std::string_view bytes) { return Reader(bytes).top(); }

// Refuses the same kinds and texts as the writer but produces no bytes, so a caller can test a
// value before storing it. It stops at the first item that does not fit.
void PropertyList::validate(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Boolean:
        case Value::Kind::Integer:
        case Value::Kind::Double: return;
        case Value::Kind::Text: return validateText(value.text());
        case Value::Kind::List:
            for (const Value& item : value.asList()) validate(item);
            return;
        case Value::Kind::Record:
            for (const auto& [key, item] : value.asRecord()) {
                validateText(key);
                validate(item);
            }
            return;
        case Value::Kind::Object:
            // An object of any other class falls through to the refusal.
            if (value.objectAs<Date>() || value.objectAs<Data>() || value.objectAs<UID>()) return;
            [[fallthrough]];
        default:
            throw PlatformException("NSInvalidArgumentException",
                                    "Attempt to insert non-property list object " + value.description());
    }
}

std::string PropertyList::encode(const Value& value) { return Writer().run(value); }

std::string Date::description() const {
    char buf[64];
    // Seventeen significant digits tell any two different doubles apart.
    std::snprintf(buf, sizeof buf, "%.17g", seconds_);
    return std::string("<NSDate ") + buf + ">";
}

bool Date::isEqual(const Object& other) const {
    const auto* d = dynamic_cast<const Date*>(&other);
    // Two NaN dates count as equal, which == alone would deny, so that a date holding NaN still
    // equals itself.
    return d && (d->seconds_ == seconds_ || (std::isnan(d->seconds_) && std::isnan(seconds_)));
}

std::string Data::description() const { return "<NSData " + std::to_string(bytes_.size()) + " bytes>"; }

bool Data::isEqual(const Object& other) const {
    // The cast gives null for an object of another class, which is then simply unequal.
    const auto* d = dynamic_cast<const Data*>(&other);
    return d && d->bytes_ == bytes_;
}

std::string UID::description() const { return "<CFKeyedArchiverUID " + std::to_string(value_) + ">"; }

bool UID::isEqual(const Object& other) const {
    const auto* u = dynamic_cast<const UID*>(&other);
    return u && u->value_ == value_;
}

}  // namespace foundation
