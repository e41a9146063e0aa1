// Test-only: the derived columns of the initial and consistency sections written over master
// column indices (cur[i] is main column i of the row), independently of the constraint
// source, in column order.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "lumera/math/b_field_element.h"

namespace orvik_air::constraints::test_definitions {

using lumera::math::BFieldElement;

using Definition = std::function<BFieldElement(const std::vector<BFieldElement>&)>;
inline std::vector<std::pair<size_t, Definition>> derived_column_definitions() {
  auto c = [](size_t i) { return [i](const std::vector<BFieldElement>& cur) { return cur[i]; }; };
  using V = const std::vector<BFieldElement>&;
  auto b = [](uint64_t v) { return BFieldElement(v); };
  const BFieldElement one = b(1);
  return {
      {149, [=](V cur) { return (cur[12] - one) * cur[13] * (cur[14] - one) * (cur[15] - one); }},
      {150, [=](V cur) { return cur[16] * (cur[17] - one) * (cur[18] - one) * cur[149]; }},
      {151, [=](V cur) { return (cur[64] - one) * cur[64]; }},
      {152,
       [=](V cur) {
         return (cur[64] - one) * (cur[64] - b(2)) * (cur[64] - b(3)) * (cur[64] - b(4));
       }},
      {153,
       [=](V cur) { return (cur[64] - b(2)) * (cur[64] - b(3)) * (cur[64] - b(4)) * cur[64]; }},
      {154, [=](V cur) { return (cur[64] - b(2)) * cur[151]; }},
      {155,
       [=](V cur) { return (cur[64] - b(3)) * (cur[64] - b(4)) * (cur[64] - b(5)) * cur[151]; }},
      {156, [=](V cur) { return (cur[142] - b(4)) * (cur[142] - b(6)); }},
      {157, [=](V cur) { return c(143)(cur) * c(144)(cur); }},
      {158,
       [=](V cur) {
         return (cur[142] - b(12)) * (cur[142] - b(14)) * (cur[142] - b(30)) * (cur[142] - b(4));
       }},
      {159, [=](V cur) { return (cur[142] - b(14)) * cur[156]; }},
      {160, [=](V cur) { return cur[145] * cur[146]; }},
      {161, [=](V cur) { return (cur[62] - one) * (cur[62] - b(2)) * cur[62]; }},
      {162, [=](V cur) { return (cur[142] - b(28)) * cur[158]; }},
      {163,
       [=](V cur) {
         return (cur[142] - b(12)) * (cur[142] - b(28)) * (cur[142] - b(30)) * cur[156];
       }},
      {164, [=](V cur) { return (cur[142] - b(28)) * (cur[142] - b(30)) * cur[159]; }},
      {165,
       [=](V cur) { return (cur[62] - one) * (cur[62] - b(3)) * cur[62] * (cur[63] - b(40)); }},
      {166, [=](V cur) { return (cur[142] - b(12)) * cur[159]; }},
      {167,
       [=](V cur) { return (cur[139] - one) * (one - cur[157]) * (one - cur[160]) * cur[162]; }},
      {168, [=](V cur) { return cur[139] * (one - cur[157]) * (one - cur[160]) * cur[162]; }},
  };
}

}  // namespace orvik_air::constraints::test_definitions
