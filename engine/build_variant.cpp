/*
 * Holds the single process-wide BuildVariant, which SetBuildVariant replaces and Variant returns
 * by reference.
 */
#include "engine/build_variant.h"

#include <utility>

namespace engine {
namespace {

BuildVariant& Current() {
    static BuildVariant variant;
    return variant;
}

}  // namespace

void SetBuildVariant(BuildVariant variant) { Current() = std::move(variant); }

const BuildVariant& Variant() { return Current(); }

}  // namespace engine
