// The fuzz target of the media chunks of pod files: the body of the
// libFuzzer entry, also driven by a bounded deterministic loop in the
// ordinary test suite.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the bytes as a stream of pods; every pod read must write to bytes
// that read back and write again to the same bytes, the memory a pod holds
// must stay within a fixed multiple of the bytes given, and nothing may be
// left alive afterwards. Traps on a broken invariant (the sanitizers catch
// the rest).
void vorn5_fuzz_pod_media(const uint8_t *data, size_t size);

// Pods holding every media chunk kind this program reads, for seeds.
std::vector<std::string> vorn5_pod_media_seeds();
