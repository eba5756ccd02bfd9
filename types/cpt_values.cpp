// The CPT value block (layout in cpt_values.h): built for a store, read back
// into library-allocated byte arrays that the caller releases with
// VeskFreeByteArray.
#include "types/cpt_values.h"

#include "engine/byte_array.h"
#include "engine/record_bytes.h"

namespace vesk::types {
namespace {

// Arrays allocated for one read; released unless the read hands them over.
struct Images {
  uint8_t* min = nullptr;
  uint8_t* max = nullptr;
  uint8_t* init = nullptr;
  ~Images() {
    VeskFreeByteArray(min);
    VeskFreeByteArray(max);
    VeskFreeByteArray(init);
  }
  void handOver(const ValueOutputs& out) {
    if (out.ppMin != nullptr) *out.ppMin = min;
    if (out.ppMax != nullptr) *out.ppMax = max;
    if (out.ppInit != nullptr) *out.ppInit = init;
    min = max = init = nullptr;
  }
};

// Takes the next image of `size` bytes; a copy when it is wanted.
ResultCode takeImage(const std::vector<uint8_t>& body, size_t* at, uint16_t size, bool wanted, uint8_t** image) {
  if (size > body.size() - *at) return VeskErrInternal;
  if (wanted) {
    *image = newByteArray(body.data() + *at, size);
    if (*image == nullptr) return VeskErrSystem;
  }
  *at += size;
  return VeskOk;
}

}  // namespace

std::vector<uint8_t> buildValueBlock(uint32_t inheritable, const uint8_t* pMin, const uint8_t* pMax,
                                     const uint8_t* pInit, uint16_t valLen) {
  std::vector<uint8_t> block;
  RecordWriter w(&block);
  w.u8((inheritable != 0 ? kInheritable : 0) | (pMin != nullptr ? kHasMinimum : 0) |
       (pMax != nullptr ? kHasMaximum : 0));
  if (pMin != nullptr) w.bytes(pMin, valLen);
  if (pMax != nullptr) w.bytes(pMax, valLen);
  w.bytes(pInit, valLen);
  return block;
}

ResultCode readValueBlock(const std::vector<uint8_t>& body, size_t at, uint16_t size, const ValueOutputs& out) {
  if (at >= body.size()) return VeskErrInternal;
  const uint8_t flags = body[at++];
  Images images;
  if ((flags & kHasMinimum) != 0) VESK_TRY(takeImage(body, &at, size, out.ppMin != nullptr, &images.min));
  if ((flags & kHasMaximum) != 0) VESK_TRY(takeImage(body, &at, size, out.ppMax != nullptr, &images.max));
  VESK_TRY(takeImage(body, &at, size, out.ppInit != nullptr, &images.init));
  if (out.pValLen != nullptr) *out.pValLen = size;
  if (out.pInheritable != nullptr) *out.pInheritable = (flags & kInheritable) != 0 ? 1 : 0;
  images.handOver(out);
  return VeskOk;
}

ResultCode placeholderValues(const ValueOutputs& out) {
  Images images;
  if (out.ppInit != nullptr) {
    const uint8_t zero = 0;
    images.init = newByteArray(&zero, 1);
    if (images.init == nullptr) return VeskErrSystem;
  }
  if (out.pValLen != nullptr) *out.pValLen = 1;
  if (out.pInheritable != nullptr) *out.pInheritable = 0;
  images.handOver(out);
  return VeskOk;
}

}  // namespace vesk::types
