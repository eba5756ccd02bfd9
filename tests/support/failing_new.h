// Allocation failures on demand. A program that links failing_new.cpp
// replaces the global operator new and new[]: once armed, the n-th
// allocation from then on throws std::bad_alloc (or gives null for the
// nothrow forms), as a process out of memory would see it.
//
// Link failing_new.cpp into its own test program only: every allocation of
// that program goes through it.
#pragma once

#include <cstdint>

#include "api/veskap32.h"

namespace vesk::test {

// Makes the n-th allocation from now fail (n counts from 1); 0 disarms.
void failAllocation(uint64_t n);
// Whether the armed failure happened since the last failAllocation().
bool allocationFailed();

struct ArmedResult {
  ResultCode rc;
  bool failed;  // the n-th allocation was reached and failed
};

// Runs call() with the n-th allocation failing and disarms afterwards.
template <class Call>
ArmedResult withFailingAllocation(uint64_t n, Call&& call) {
  failAllocation(n);
  const ResultCode rc = call();
  const bool failed = allocationFailed();
  failAllocation(0);
  return {rc, failed};
}

// Calls step(n) for n = 1, 2, ... while it reports that the n-th allocation
// failed, so that every allocation of what step() arms fails once. The
// bound catches a step that never finishes.
template <class Step>
uint64_t forEachAllocation(Step&& step, uint64_t bound = 20000) {
  uint64_t n = 1;
  while (n < bound && step(n)) ++n;
  return n;
}

}  // namespace vesk::test
