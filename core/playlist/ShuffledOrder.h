#pragma once

#include <cstdint>
#include <vector>

// A shuffled play order of `count` entries: a permutation of 0 .. count-1.
// `first` is put at position 0; -1 (or any negative value) fixes no entry,
// and a value of count or more puts entry 0 first. The remaining entries are
// placed in turn by a cursor that advances by (random value mod count) and
// steps back past occupied places, wrapping from -1 to count-1.
std::vector<int> MakeShuffledOrder(int count, int first, uint32_t seed);
