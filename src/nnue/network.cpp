/*
 * Loads, checks, writes and runs the evaluation network. Bytes from the program or from a file
 * pass through load_network into the single active network; network_bytes writes the same layout
 * back. For evaluation, feature rows are added to or taken from an accumulator, and output turns
 * two accumulators into a score. The arithmetic has a portable and an AVX2 path that must give the
 * same numbers, chosen by the caller's wide flag.
 */
#include "nnue/network.h"

#include <immintrin.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// The network built in: the bytes of the file, put in by embedded.cpp.
extern "C" const unsigned char ixo_net_start[];
extern "C" const unsigned char ixo_net_end[];

namespace nnue {
namespace {

constexpr char MAGIC[8] = {'I', 'X', 'O', 'N', 'N', 'U', 'E', '\n'};
constexpr uint32_t VERSION = 1;

// The multiplication is meant to wrap at 64 bits. Each step feeds on the previous hash, so the
// order of the bytes counts as well as their values.
uint64_t fnv1a(const unsigned char* b, std::size_t n) {
    uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

// Little-endian reads and writes, whatever the host.
struct Reader {
    // The next byte to read. Nothing here knows where the data ends, so load_network settles the
    // length before it reads.
    const unsigned char* p;
    uint32_t u32() {
        const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        return v;
    }
    int16_t i16() {
        // The bytes are joined unsigned and then reinterpreted: FE FF gives 0xFFFE, which is -2.
        const int16_t v = int16_t(uint16_t(p[0] | p[1] << 8));
        p += 2;
        return v;
    }
};

void put_u32(std::string& s, uint32_t v) {
    // Lowest byte first, matching Reader::u32: 258 is written as 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 255);
}
void put_i16(std::string& s, int16_t v) {
    const uint16_t u = uint16_t(v);
    s += char(u & 255);
    s += char(u >> 8);
}

// Every load writes into this same object, so its address stays while its weights change.
// AccumulatorStack tells networks apart by address and therefore needs a reset after a load.
Network activeNet;
bool builtinOk = false;
char builtinName[NAME_SIZE] = "none";

// The built-in network is read when the program is loaded; a broken one
// (only a bad build gives one) leaves a network of zeros.
const bool builtinLoaded = [] {
    std::string error;
    // This runs during static initialisation, in the order of definition, so activeNet, builtinOk
    // and builtinName have to stay above it.
    builtinOk = load_network(ixo_net_start, std::size_t(ixo_net_end - ixo_net_start), activeNet, error);
    if (!builtinOk) std::memset(&activeNet, 0, sizeof activeNet);
    else std::memcpy(builtinName, activeNet.name, NAME_SIZE);
    return builtinOk;
}();

bool detect_avx2() {
    // Fills in the processor data that the query on the next line reads; the call comes early,
    // while statics are still being set up.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
const bool wideVectors = detect_avx2();

inline void add_narrow(int16_t* acc, const int16_t* w) {
    // The cast wraps at 16 bits, as the vector add does, so both paths agree and subtracting a row
    // exactly undoes adding it.
    for (int i = 0; i < HIDDEN; ++i) acc[i] = int16_t(acc[i] + w[i]);
}
inline void sub_narrow(int16_t* acc, const int16_t* w) {
    for (int i = 0; i < HIDDEN; ++i) acc[i] = int16_t(acc[i] - w[i]);
}

// The target attribute allows AVX2 code here without requiring it of the whole program, so this
// may run only where has_avx2() is true. The aligned loads fault unless both pointers are 32-byte
// aligned, and HIDDEN must be a multiple of 16.
__attribute__((target("avx2"))) void add_wide(int16_t* acc, const int16_t* w) {
    for (int i = 0; i < HIDDEN; i += 16) {
        const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(acc + i));
        const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(w + i));
        _mm256_store_si256(reinterpret_cast<__m256i*>(acc + i), _mm256_add_epi16(a, b));
    }
}
__attribute__((target("avx2"))) void sub_wide(int16_t* acc, const int16_t* w) {
    for (int i = 0; i < HIDDEN; i += 16) {
        const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(acc + i));
        const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(w + i));
        _mm256_store_si256(reinterpret_cast<__m256i*>(acc + i), _mm256_sub_epi16(a, b));
    }
}

// All changes in one pass, the accumulator held in registers 256 values
// (16 vectors) at a time: a wider layer goes in slices, so as not to spill.
constexpr int SLICE = HIDDEN % 256 == 0 ? 256 : HIDDEN % 128 == 0 ? 128 : 16;

__attribute__((target("avx2"))) void update_wide(int16_t* out, const int16_t* in, const Network& net,
                                                 const int* added, int addedCount, const int* removed,
                                                 int removedCount) {
    for (int base = 0; base < HIDDEN; base += SLICE) {
        __m256i r[SLICE / 16];
        // A slice is loaded in full before it is stored, so out may be the same array as in.
        for (int j = 0; j < SLICE / 16; ++j) r[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(in + base) + j);
        for (int k = 0; k < addedCount; ++k) {
            const __m256i* w = reinterpret_cast<const __m256i*>(net.featureWeights + added[k] * HIDDEN + base);
            for (int j = 0; j < SLICE / 16; ++j) r[j] = _mm256_add_epi16(r[j], _mm256_load_si256(w + j));
        }
        for (int k = 0; k < removedCount; ++k) {
            const __m256i* w = reinterpret_cast<const __m256i*>(net.featureWeights + removed[k] * HIDDEN + base);
            for (int j = 0; j < SLICE / 16; ++j) r[j] = _mm256_sub_epi16(r[j], _mm256_load_si256(w + j));
        }
        for (int j = 0; j < SLICE / 16; ++j) _mm256_store_si256(reinterpret_cast<__m256i*>(out + base) + j, r[j]);
    }
}

// Sum over both halves of clamp(x, 0, QA)^2 * w, as (x * w) * x so that
// the first product fits in 16 bits; the sum wraps at 32 bits as the
// vector path's does.
int32_t screlu_sum_narrow(const int16_t* us, const int16_t* them, const int16_t* w) {
    // Unsigned, because overflow of a signed sum would be undefined rather than wrap.
    uint32_t sum = 0;
    for (int half = 0; half < 2; ++half) {
        const int16_t* acc = half ? them : us;
        const int16_t* wh = w + half * HIDDEN;
        for (int i = 0; i < HIDDEN; ++i) {
            const int v = acc[i] < 0 ? 0 : acc[i] > QA ? QA : acc[i];
            const int16_t vw = int16_t(v * wh[i]);
            // A value of 10 within the clamp and a weight of -3 give -30, then -300.
            sum += uint32_t(int32_t(vw) * v);
        }
    }
    return int32_t(sum);
}

__attribute__((target("avx2"))) int32_t screlu_sum_wide(const int16_t* us, const int16_t* them, const int16_t* w) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi16(QA);
    __m256i sum = _mm256_setzero_si256();
    for (int half = 0; half < 2; ++half) {
        const int16_t* acc = half ? them : us;
        const int16_t* wh = w + half * HIDDEN;
        for (int i = 0; i < HIDDEN; i += 16) {
            __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(acc + i));
            v = _mm256_min_epi16(_mm256_max_epi16(v, zero), top);
            const __m256i ww = _mm256_load_si256(reinterpret_cast<const __m256i*>(wh + i));
            // mullo keeps the low 16 bits of value times weight; madd multiplies by the value
            // again and adds neighbouring pairs, so 16 products become eight 32-bit sums.
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_mullo_epi16(v, ww), v));
        }
    }
    // Folds the eight sums into one: upper half onto lower, then the swapped 64-bit halves, then
    // the swapped neighbours. The lowest lane ends up with the total.
    const __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    const __m128i s2 = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    const __m128i s3 = _mm_add_epi32(s2, _mm_shuffle_epi32(s2, 0xB1));
    return _mm_cvtsi128_si32(s3);
}

}  // namespace

bool has_avx2() { return wideVectors; }

// The index picks a row of HIDDEN weights, so feature 3 starts at 3 * HIDDEN. Pass wide as true
// only on a processor with AVX2.
void add_feature(int16_t* acc, const Network& net, int index, bool wide) {
    if (wide) add_wide(acc, net.featureWeights + index * HIDDEN);
    else add_narrow(acc, net.featureWeights + index * HIDDEN);
}

void sub_feature(int16_t* acc, const Network& net, int index, bool wide) {
    if (wide) sub_wide(acc, net.featureWeights + index * HIDDEN);
    else sub_narrow(acc, net.featureWeights + index * HIDDEN);
}

void update_accumulator(int16_t* out, const int16_t* in, const Network& net, const int* added, int addedCount,
                        const int* removed, int removedCount, bool wide) {
    if (wide) {
        update_wide(out, in, net, added, addedCount, removed, removedCount);
        return;
    }
    // Updating in place needs no copy, and memcpy must not be given overlapping arrays. With no
    // changes, as after a null move, the copy is the whole result.
    if (out != in) std::memcpy(out, in, HIDDEN * sizeof(int16_t));
    for (int k = 0; k < addedCount; ++k) add_narrow(out, net.featureWeights + added[k] * HIDDEN);
    for (int k = 0; k < removedCount; ++k) sub_narrow(out, net.featureWeights + removed[k] * HIDDEN);
}

int output(const Network& net, const int16_t* us, const int16_t* them, int men, bool wide) {
    const int bucket = output_bucket(men);
    const int16_t* w = net.outputWeights[bucket];
    const int64_t sum = wide ? screlu_sum_wide(us, them, w) : screlu_sum_narrow(us, them, w);
    // The squared value carries QA twice; dividing by QA once brings the sum to the bias's scale,
    // QA * QB, which the last division removes. The 64-bit sum keeps the product with SCALE from
    // overflowing an int, and both divisions round toward zero.
    return int((sum / QA + net.outputBias[bucket]) * SCALE / (QA * QB));
}

// The target is written only after every check has passed, so a failed load leaves net as it was
// and puts the reason in error.
bool load_network(const unsigned char* data, std::size_t size, Network& net, std::string& error) {
    // The header is read once, where there is one: a network of another
    // width is named as such, not as a file of the wrong size.
    const bool isNetwork = size >= 8 + 4 * 4 && std::memcmp(data, MAGIC, sizeof MAGIC) == 0;
    Reader r{data + 8};
    uint32_t version = 0, inputs = 0, hidden = 0, buckets = 0;
    if (isNetwork) {
        version = r.u32(), inputs = r.u32(), hidden = r.u32(), buckets = r.u32();
        if (version == VERSION && inputs == INPUTS && buckets == BUCKETS && hidden != uint32_t(HIDDEN)) {
            error = "a network of " + std::to_string(hidden) + " hidden a view; this build takes " +
                    std::to_string(HIDDEN);
            return false;
        }
        // Just two other input counts get this message; the rest fall through to the checks below.
        if (version == VERSION && buckets == BUCKETS && inputs != INPUTS && (inputs == PLACE_INPUTS || inputs == PLACE_INPUTS * 4)) {
            error = "a network of " + std::to_string(inputs) + " inputs; this build takes " + std::to_string(INPUTS);
            return false;
        }
    }
    // The unchecked reads of the body further down rely on this exact size.
    if (size != FILE_SIZE) {
        error = "wrong size (" + std::to_string(size) + " bytes, " + std::to_string(FILE_SIZE) + " expected)";
        return false;
    }
    if (!isNetwork) {
        error = "not a network file";
        return false;
    }
    if (version != VERSION || inputs != INPUTS || hidden != HIDDEN || buckets != BUCKETS) {
        error = "another version or shape of network";
        return false;
    }
    uint64_t stored = 0;
    // The last eight bytes hold the checksum, lowest byte first. It covers everything before them,
    // header included.
    for (int i = 0; i < 8; ++i) stored |= uint64_t(data[size - 8 + i]) << (8 * i);
    if (stored != fnv1a(data, size - 8)) {
        error = "checksum mismatch";
        return false;
    }
    // Filled aside, so that a bad weight found halfway cannot leave a half-written network; the
    // early return frees it.
    auto fresh = std::make_unique<Network>();
    std::memcpy(fresh->name, r.p, NAME_SIZE);
    // Forces an end to the text, since the name is handed out as a C string.
    fresh->name[NAME_SIZE - 1] = '\0';
    r.p += NAME_SIZE;
    for (int16_t& v : fresh->featureWeights) v = r.i16();
    for (int16_t& v : fresh->featureBias) v = r.i16();
    for (auto& bucket : fresh->outputWeights)
        for (int16_t& v : bucket) {
            v = r.i16();
            // Both output sums cut value times weight to 16 bits, so oversized weights are refused
            // here, before they can reach that product.
            if (v > MAX_OUTPUT_WEIGHT || v < -MAX_OUTPUT_WEIGHT) {
                error = "output weight out of range";
                return false;
            }
        }
    for (int32_t& v : fresh->outputBias) v = int32_t(r.u32());
    for (char& c : fresh->name)
        if (c != '\0' && (c < 32 || c > 126)) c = '?';
    std::memcpy(&net, fresh.get(), sizeof net);
    return true;
}

bool load_network_file(const std::string& path, Network& net, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    // One byte more than a network, so that a longer file shows.
    std::vector<unsigned char> bytes(FILE_SIZE + 1);
    // A short read gives a smaller n, which load_network refuses just as it does a file that fills
    // the extra byte.
    const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (!load_network(bytes.data(), n, net, error)) {
        if (n > FILE_SIZE) error = "wrong size (more than " + std::to_string(FILE_SIZE) + " bytes)";
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::string network_bytes(const Network& net) {
    // The length is passed because MAGIC has no terminating zero. The order of fields from here on
    // must match load_network's reads.
    std::string s(MAGIC, sizeof MAGIC);
    put_u32(s, VERSION);
    put_u32(s, INPUTS);
    put_u32(s, HIDDEN);
    put_u32(s, BUCKETS);
    char name[NAME_SIZE] = {};
    // The copy stops at the name's end and the rest stays zero, so leftover bytes behind the
    // terminator are not written.
    std::memcpy(name, net.name, strnlen(net.name, NAME_SIZE - 1));
    s.append(name, NAME_SIZE);
    for (int16_t v : net.featureWeights) put_i16(s, v);
    for (int16_t v : net.featureBias) put_i16(s, v);
    for (const auto& bucket : net.outputWeights)
        for (int16_t v : bucket) put_i16(s, v);
    for (int32_t v : net.outputBias) put_u32(s, uint32_t(v));
    // Hashed before the checksum itself is appended, which is the range load_network checks.
    const uint64_t h = fnv1a(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    for (int i = 0; i < 8; ++i) s += char((h >> (8 * i)) & 255);
    return s;
}

const Network& active_network() { return activeNet; }

bool use_network_file(const std::string& path, std::string& error) {
    // On failure the network in use stays active.
    return load_network_file(path, activeNet, error);
}

void use_builtin_network() {
    std::string error;
    // Unlike a failed file load, a failure here replaces the active network with zeros.
    if (!load_network(ixo_net_start, std::size_t(ixo_net_end - ixo_net_start), activeNet, error))
        std::memset(&activeNet, 0, sizeof activeNet);
}

// Points into the active network, so the text changes with the next load; the built-in name is a
// separate copy and does not.
const char* active_network_name() { return activeNet.name; }
const char* builtin_network_name() { return builtinName; }

}  // namespace nnue
