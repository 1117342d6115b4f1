// The run-length decoder against memcpy of the same decoded size: one
// 21-sector track side (10752 bytes) of literals, of long runs, and of a mix.
//
// ExpandTrack is measured as the container calls it (work block taken from
// the heap, the stored bytes moved into it and decoded back into the
// caller's buffer); since that overwrites the stored bytes, each iteration
// first puts them back into the buffer, and BM_RefillStored measures that
// step alone so it can be taken off. BM_ExpandRunLength measures the
// decoder function it calls, and BM_ScanDecoder, for comparison, a decoder
// for well-formed data only that writes every run as a memset of 255 bytes
// (the output having room beyond the expected size), whatever its length.
//
// Before any benchmark runs, every fixture is decoded once and compared with
// the bytes it stands for; a mismatch ends the program with status 1.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "image/disk_image.h"
#include "image/run_length.h"
#include "platform/heap.h"
#include "platform/posix/clock.h"
#include "platform/posix/file_system.h"

namespace {

constexpr uint8_t kSectors = 21;
constexpr size_t kDecodedBytes = size_t{kSectors} * 512;  // 10752
constexpr uint8_t kEscape = 0x00;

struct Fixture {
  const char* name;
  std::vector<uint8_t> stored;   // escape byte, then items
  std::vector<uint8_t> decoded;  // what the items stand for
};

void AddRun(Fixture& fixture, uint8_t value, size_t count) {
  while (count > 0) {
    const auto piece = static_cast<uint8_t>(count > 255 ? 255 : count);
    fixture.stored.insert(fixture.stored.end(), {kEscape, value, piece});
    fixture.decoded.insert(fixture.decoded.end(), piece, value);
    count -= piece;
  }
}

void AddLiteral(Fixture& fixture, uint8_t value) {
  fixture.stored.push_back(value);
  fixture.decoded.push_back(value);
}

// Every byte a literal: no byte equals the escape byte.
Fixture Literals() {
  Fixture fixture{"literals", {kEscape}, {}};
  for (size_t i = 0; i < kDecodedBytes; ++i) {
    AddLiteral(fixture, static_cast<uint8_t>(i % 255 + 1));
  }
  return fixture;
}

// Runs of 255 bytes, as a formatted, empty disk compresses.
Fixture LongRuns() {
  Fixture fixture{"long_runs", {kEscape}, {}};
  AddRun(fixture, 0xF6, kDecodedBytes);
  return fixture;
}

// Literal stretches of 1 to 64 bytes between runs of 4 to 131 bytes, as a
// disk with files on it compresses; a fixed generator keeps it repeatable.
Fixture Mix() {
  Fixture fixture{"mix", {kEscape}, {}};
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  };
  while (fixture.decoded.size() < kDecodedBytes) {
    const size_t left = kDecodedBytes - fixture.decoded.size();
    size_t literals = 1 + next() % 64;
    for (size_t i = 0; i < literals && i < left; ++i) {
      AddLiteral(fixture, static_cast<uint8_t>(1 + next() % 255));
    }
    const size_t room = kDecodedBytes - fixture.decoded.size();
    const size_t run = 4 + next() % 128;
    AddRun(fixture, static_cast<uint8_t>(next()), run < room ? run : room);
  }
  return fixture;
}

const std::vector<Fixture>& Fixtures() {
  static const std::vector<Fixture> fixtures = {Literals(), LongRuns(), Mix()};
  return fixtures;
}

// A container with the decoded size of a 21-sector compressed image; only
// ExpandTrack is used, so it is never opened.
struct Container {
  trax::PosixFileSystem files;
  trax::PosixClock clock;
  trax::HeapArena heap{trax::HeapArena::kProgramArenaBytes};
  trax::DiskImage image{files, heap, clock};
  Container() { image.CompressedHeader.SectorsPerTrack = kSectors; }
};

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> source(kDecodedBytes, 0x5A);
  std::vector<uint8_t> target(trax::kTrackBufferBytes);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), kDecodedBytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kDecodedBytes));
}

void BM_ExpandTrack(benchmark::State& state) {
  const Fixture& fixture = Fixtures()[static_cast<size_t>(state.range(0))];
  state.SetLabel(fixture.name);
  // The buffer comes from the container's heap, as TrackBuffer does, so the
  // work buffer lies from it as far as in the program.
  Container container;
  auto* buffer = static_cast<uint8_t*>(container.heap.Take(trax::kTrackBufferBytes));
  const auto stored_length = static_cast<uint16_t>(fixture.stored.size());
  for (auto _ : state) {
    std::memcpy(buffer, fixture.stored.data(), fixture.stored.size());
    container.image.ExpandTrack(buffer, stored_length);
    benchmark::DoNotOptimize(buffer);
    benchmark::ClobberMemory();
  }
  if (container.image.Status != 0) state.SkipWithError("ExpandTrack failed");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kDecodedBytes));
}

void BM_RefillStored(benchmark::State& state) {
  const Fixture& fixture = Fixtures()[static_cast<size_t>(state.range(0))];
  state.SetLabel(fixture.name);
  std::vector<uint8_t> buffer(trax::kTrackBufferBytes);
  for (auto _ : state) {
    std::memcpy(buffer.data(), fixture.stored.data(), fixture.stored.size());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kDecodedBytes));
}

void BM_ExpandRunLength(benchmark::State& state) {
  const Fixture& fixture = Fixtures()[static_cast<size_t>(state.range(0))];
  state.SetLabel(fixture.name);
  std::vector<uint8_t> output(trax::kTrackBufferBytes);
  for (auto _ : state) {
    const trax::RunLengthResult result = trax::ExpandRunLength(
        fixture.stored.data(), fixture.stored.size(), output.data(), output.size(), kDecodedBytes);
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kDecodedBytes));
}

// The same items as ExpandRunLength, for well-formed data only: each
// stretch of literals up to the next escape byte goes in one memcpy, and
// each run in a memset of 255 bytes, which the compiler turns into vector
// stores (a memset of variable size became `rep stos`).
size_t ScanDecode(const uint8_t* input, size_t stored_length, uint8_t* output,
                  size_t expected_size) {
  const uint8_t escape = input[0];
  const uint8_t* in = input + 1;
  const uint8_t* const end = input + stored_length;
  size_t out = 0;
  while (in < end && out < expected_size) {
    if (*in == escape) {
      if (end - in < 3) break;
      // A fixed size compiles to vector stores; the output has room for
      // 255 bytes beyond the expected size.
      std::memset(output + out, in[1], 255);
      out += in[2];
      in += 3;
      continue;
    }
    const auto* next = static_cast<const uint8_t*>(std::memchr(in, escape, size_t(end - in)));
    size_t stretch = size_t((next != nullptr ? next : end) - in);
    if (stretch > expected_size - out) stretch = expected_size - out;
    std::memcpy(output + out, in, stretch);
    out += stretch;
    in += stretch;
  }
  return out;
}

void BM_ScanDecoder(benchmark::State& state) {
  const Fixture& fixture = Fixtures()[static_cast<size_t>(state.range(0))];
  state.SetLabel(fixture.name);
  std::vector<uint8_t> output(trax::kTrackBufferBytes);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ScanDecode(fixture.stored.data(), fixture.stored.size(), output.data(), kDecodedBytes));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kDecodedBytes));
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_ExpandTrack)->DenseRange(0, 2);
BENCHMARK(BM_RefillStored)->DenseRange(0, 2);
BENCHMARK(BM_ExpandRunLength)->DenseRange(0, 2);
BENCHMARK(BM_ScanDecoder)->DenseRange(0, 2);

// All decoders must give the fixture's bytes, or the figures mean nothing.
bool FixturesDecode() {
  bool good = true;
  for (const Fixture& fixture : Fixtures()) {
    std::vector<uint8_t> output(trax::kTrackBufferBytes);
    const trax::RunLengthResult result = trax::ExpandRunLength(
        fixture.stored.data(), fixture.stored.size(), output.data(), output.size(), kDecodedBytes);
    Container container;
    std::vector<uint8_t> buffer(trax::kTrackBufferBytes);
    std::memcpy(buffer.data(), fixture.stored.data(), fixture.stored.size());
    container.image.ExpandTrack(buffer.data(), static_cast<uint16_t>(fixture.stored.size()));
    std::vector<uint8_t> scanned(trax::kTrackBufferBytes);
    const size_t scanned_count =
        ScanDecode(fixture.stored.data(), fixture.stored.size(), scanned.data(), kDecodedBytes);
    const bool decoded = fixture.decoded.size() == kDecodedBytes &&
                         scanned_count == kDecodedBytes &&
                         std::memcmp(scanned.data(), fixture.decoded.data(), kDecodedBytes) == 0 &&
                         result.outcome == trax::RunLengthOutcome::kExact &&
                         std::memcmp(output.data(), fixture.decoded.data(), kDecodedBytes) == 0 &&
                         container.image.Status == 0 &&
                         std::memcmp(buffer.data(), fixture.decoded.data(), kDecodedBytes) == 0;
    if (!decoded) {
      std::fprintf(stderr, "fixture %s does not decode to its bytes\n", fixture.name);
      good = false;
    }
  }
  return good;
}

}  // namespace

int main(int argc, char** argv) {
  if (!FixturesDecode()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
