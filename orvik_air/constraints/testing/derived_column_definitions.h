// Test-only: the derived main columns written over master column indices (cur[i] is main
// column i of the row, nxt[i] of the next row), independently of the constraint source, in
// column order.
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

// The transition section, columns 169..378: each reads the row, its earlier derived columns
// and the next row.
using TransitionDefinition = std::function<BFieldElement(const std::vector<BFieldElement>&,
                                                         const std::vector<BFieldElement>&)>;
inline std::vector<std::pair<size_t, TransitionDefinition>> transition_column_definitions() {
  using V = const std::vector<BFieldElement>&;
  auto b = [](uint64_t v) { return BFieldElement(v); };
  return {
      {169, [=](V cur, V) { return (cur[12] - b(1)) * cur[13]; }},
      {170, [=](V cur, V) { return cur[12] * (cur[13] - b(1)) * (cur[14] - b(1)); }},
      {171, [=](V cur, V) { return (cur[14] - b(1)) * cur[169]; }},
      {172, [=](V cur, V) { return (cur[12] - b(1)) * (cur[13] - b(1)); }},
      {173, [=](V cur, V) { return (b(1) - cur[41]) * (b(1) - cur[42]); }},
      {174, [=](V cur, V) { return (cur[14] - b(1)) * cur[172]; }},
      {175, [=](V cur, V) { return cur[41] * (b(1) - cur[42]); }},
      {176, [=](V cur, V) { return (cur[15] - b(1)) * cur[170]; }},
      {177, [=](V cur, V) { return cur[15] * cur[170]; }},
      {178, [=](V cur, V) { return (cur[15] - b(1)) * cur[171]; }},
      {179, [=](V cur, V) { return cur[40] * cur[173]; }},
      {180, [=](V cur, V) { return cur[15] * cur[171]; }},
      {181, [=](V cur, V) { return (b(1) - cur[40]) * cur[175]; }},
      {182, [=](V cur, V) { return (cur[16] - b(1)) * cur[176]; }},
      {183, [=](V cur, V) { return (cur[15] - b(1)) * cur[174]; }},
      {184, [=](V cur, V) { return cur[15] * cur[174]; }},
      {185, [=](V cur, V) { return (b(1) - cur[40]) * cur[173]; }},
      {186, [=](V cur, V) { return cur[12] * cur[13] * (cur[14] - b(1)); }},
      {187, [=](V cur, V) { return (cur[16] - b(1)) * cur[177]; }},
      {188, [=](V cur, V) { return cur[14] * cur[169]; }},
      {189, [=](V cur, V) { return (cur[16] - b(1)) * cur[180]; }},
      {190, [=](V cur, V) { return (cur[16] - b(1)) * cur[178]; }},
      {191, [=](V cur, V) { return cur[16] * cur[177]; }},
      {192, [=](V cur, V) { return (b(1) - cur[41]) * cur[42]; }},
      {193, [=](V cur, V) { return cur[41] * cur[42]; }},
      {194, [=](V cur, V) { return cur[14] * cur[172]; }},
      {195, [=](V cur, V) { return cur[39] * cur[185]; }},
      {196, [=](V cur, V) { return (b(1) - cur[39]) * cur[179]; }},
      {197, [=](V cur, V) { return (cur[16] - b(1)) * cur[183]; }},
      {198, [=](V cur, V) { return cur[39] * cur[179]; }},
      {199, [=](V cur, V) { return cur[16] * cur[178]; }},
      {200, [=](V cur, V) { return (b(1) - cur[39]) * cur[181]; }},
      {201, [=](V cur, V) { return (cur[17] - b(1)) * cur[182]; }},
      {202, [=](V cur, V) { return cur[39] * cur[181]; }},
      {203, [=](V cur, V) { return cur[16] * cur[176]; }},
      {204, [=](V cur, V) { return (cur[17] - b(1)) * cur[190]; }},
      {205, [=](V cur, V) { return (cur[16] - b(1)) * cur[184]; }},
      {206, [=](V cur, V) { return cur[16] * cur[180]; }},
      {207, [=](V cur, V) { return (cur[15] - b(1)) * cur[186]; }},
      {208, [=](V cur, V) { return (cur[17] - b(1)) * cur[189]; }},
      {209, [=](V cur, V) { return (cur[17] - b(1)) * cur[187]; }},
      {210, [=](V cur, V) { return (cur[18] - b(1)) * cur[201]; }},
      {211, [=](V cur, V) { return cur[17] * (cur[18] - b(1)) * cur[182]; }},
      {212, [=](V cur, V) { return cur[16] * cur[184]; }},
      {213, [=](V cur, V) { return (cur[17] - b(1)) * cur[197]; }},
      {214, [=](V cur, V) { return (cur[15] - b(1)) * cur[188]; }},
      {215,
       [=](V cur, V) { return (cur[16] - b(1)) * (cur[17] - b(1)) * (cur[18] - b(1)) * cur[207]; }},
      {216, [=](V cur, V) { return cur[16] * cur[183]; }},
      {217, [=](V cur, V) { return (cur[15] - b(1)) * cur[194]; }},
      {218, [=](V cur, V) { return (cur[18] - b(1)) * cur[204]; }},
      {219, [=](V cur, V) { return cur[15] * cur[188]; }},
      {220, [=](V cur, V) { return cur[17] * (cur[18] - b(1)) * cur[191]; }},
      {221, [=](V cur, V) { return cur[15] * (cur[16] - b(1)) * (cur[17] - b(1)) * cur[186]; }},
      {222, [=](V cur, V) { return (cur[17] - b(1)) * cur[199]; }},
      {223, [=](V cur, V) { return (cur[18] - b(1)) * cur[209]; }},
      {224, [=](V cur, V) { return (cur[17] - b(1)) * cur[205]; }},
      {225, [=](V cur, V) { return (cur[17] - b(1)) * (cur[18] - b(1)) * cur[203]; }},
      {226, [=](V cur, V) { return (cur[18] - b(1)) * cur[208]; }},
      {227, [=](V cur, V) { return (cur[17] - b(1)) * (cur[18] - b(1)) * cur[191]; }},
      {228, [=](V cur, V) { return (cur[18] - b(1)) * cur[221]; }},
      {229, [=](V cur, V) { return cur[17] * (cur[18] - b(1)) * cur[187]; }},
      {230, [=](V cur, V) { return (cur[16] - b(1)) * cur[217]; }},
      {231, [=](V cur, V) { return cur[40] * cur[175]; }},
      {232, [=](V cur, V) { return (b(1) - cur[40]) * cur[192]; }},
      {233, [=](V cur, V) { return cur[40] * cur[192]; }},
      {234, [=](V cur, V) { return (b(1) - cur[40]) * cur[193]; }},
      {235, [=](V cur, V) { return cur[40] * cur[193]; }},
      {236, [=](V cur, V) { return cur[15] * cur[194]; }},
      {237, [=](V cur, V) { return cur[17] * (cur[18] - b(1)) * cur[189]; }},
      {238, [=](V cur, V) { return cur[17] * (cur[18] - b(1)) * cur[199]; }},
      {239, [=](V cur, V) { return (cur[18] - b(1)) * cur[222]; }},
      {240, [=](V cur, V) { return (cur[17] - b(1)) * cur[212]; }},
      {241, [=](V cur, V) { return (cur[17] - b(1)) * (cur[18] - b(1)) * cur[206]; }},
      {242,
       [=](V cur, V) { return (cur[16] - b(1)) * (cur[17] - b(1)) * (cur[18] - b(1)) * cur[214]; }},
      {243, [=](V cur, V) { return (cur[41] - b(1)) * cur[41]; }},
      {244, [=](V cur, V) { return cur[17] * (cur[18] - b(1)) * cur[206]; }},
      {245, [=](V cur, V) { return (cur[17] - b(1)) * (cur[18] - b(1)) * cur[230]; }},
      {246,
       [=](V cur, V) { return (cur[16] - b(1)) * (cur[17] - b(1)) * (cur[18] - b(1)) * cur[219]; }},
      {247, [=](V cur, V) { return (cur[18] - b(1)) * cur[213]; }},
      {248, [=](V cur, V) { return cur[16] * (cur[17] - b(1)) * (cur[18] - b(1)) * cur[214]; }},
      {249, [=](V cur, V) { return (cur[17] - b(1)) * cur[216]; }},
      {250, [=](V cur, V) { return (cur[18] - b(1)) * cur[224]; }},
      {251, [=](V cur, V) { return cur[17] * (cur[18] - b(1)) * cur[203]; }},
      {252, [=](V cur, V) { return cur[17] * (cur[18] - b(1)) * cur[197]; }},
      {253, [=](V cur, V) { return cur[16] * (cur[17] - b(1)) * (cur[18] - b(1)) * cur[219]; }},
      {254, [=](V cur, V) { return (cur[42] - b(1)) * cur[42]; }},
      {255, [=](V cur, V) { return cur[97] * cur[97] * cur[97] * cur[97]; }},
      {256, [=](V cur, V) { return (cur[16] - b(1)) * cur[236]; }},
      {257, [=](V cur, V) { return cur[98] * cur[98] * cur[98] * cur[98]; }},
      {258, [=](V cur, V) { return cur[99] * cur[99] * cur[99] * cur[99]; }},
      {259, [=](V cur, V) { return (cur[18] - b(1)) * cur[240]; }},
      {260, [=](V cur, V) { return cur[100] * cur[100] * cur[100] * cur[100]; }},
      {261, [=](V cur, V) { return cur[17] * (cur[18] - b(1)) * cur[205]; }},
      {262, [=](V cur, V) { return cur[17] * (cur[18] - b(1)) * cur[190]; }},
      {263, [=](V cur, V) { return cur[101] * cur[101] * cur[101] * cur[101]; }},
      {264, [=](V cur, V) { return cur[17] * (cur[18] - b(1)) * cur[216]; }},
      {265, [=](V cur, V) { return cur[18] * cur[201]; }},
      {266, [=](V cur, V) { return cur[17] * (cur[18] - b(1)) * cur[212]; }},
      {267, [=](V cur, V) { return cur[18] * cur[213]; }},
      {268, [=](V cur, V) { return cur[102] * cur[102] * cur[102] * cur[102]; }},
      {269, [=](V cur, V) { return (cur[18] - b(1)) * cur[249]; }},
      {270, [=](V cur, V) { return cur[16] * (cur[17] - b(1)) * (cur[18] - b(1)) * cur[217]; }},
      {271, [=](V cur, V) { return cur[103] * cur[103] * cur[103] * cur[103]; }},
      {272, [=](V cur, V) { return cur[18] * cur[204]; }},
      {273, [=](V cur, V) { return (cur[17] - b(1)) * (cur[18] - b(1)) * cur[256]; }},
      {274, [=](V cur, V) { return cur[39] * (cur[28] - cur[27]); }},
      {275, [=](V cur, V) { return cur[18] * cur[208]; }},
      {276, [=](V cur, V) { return cur[104] * cur[104] * cur[104] * cur[104]; }},
      {277, [=](V cur, V) { return cur[16] * (cur[17] - b(1)) * (cur[18] - b(1)) * cur[236]; }},
      {278, [=](V cur, V) { return cur[105] * cur[105] * cur[105] * cur[105]; }},
      {279, [=](V cur, V) { return cur[16] * (cur[17] - b(1)) * (cur[18] - b(1)) * cur[207]; }},
      {280, [=](V cur, V) { return cur[106] * cur[106] * cur[106] * cur[106]; }},
      {281, [=](V cur, V) { return cur[107] * cur[107] * cur[107] * cur[107]; }},
      {282, [=](V cur, V) { return cur[22] * cur[39]; }},
      {283, [=](V cur, V) { return cur[108] * cur[108] * cur[108] * cur[108]; }},
      {284, [=](V cur, V) { return cur[18] * cur[224]; }},
      {285, [=](V cur, V) { return (b(1) - cur[39]) * cur[185]; }},
      {286, [=](V cur, V) { return (b(1) - cur[39]) * cur[231]; }},
      {287, [=](V cur, V) { return cur[39] * cur[231]; }},
      {288, [=](V cur, V) { return (b(1) - cur[39]) * cur[232]; }},
      {289, [=](V cur, V) { return cur[39] * cur[232]; }},
      {290, [=](V cur, V) { return (b(1) - cur[39]) * cur[233]; }},
      {291, [=](V cur, V) { return cur[39] * cur[233]; }},
      {292, [=](V cur, V) { return (b(1) - cur[39]) * cur[234]; }},
      {293, [=](V cur, V) { return cur[39] * cur[234]; }},
      {294, [=](V cur, V) { return (b(1) - cur[39]) * cur[235]; }},
      {295, [=](V cur, V) { return cur[39] * cur[235]; }},
      {296, [=](V cur, V) { return cur[18] * cur[222]; }},
      {297, [=](V cur, V) { return cur[18] * cur[209]; }},
      {298,
       [=](V, V nxt) { return (nxt[64] - b(1)) * (nxt[64] - b(2)) * (nxt[64] - b(3)) * nxt[64]; }},
      {299, [=](V cur, V) { return (cur[44] - b(1)) * cur[44]; }},
      {300, [=](V, V nxt) { return nxt[62] * (nxt[63] - b(40)) * (nxt[64] - b(5)); }},
      {301, [=](V cur, V) { return cur[17] * (cur[18] - b(1)) * cur[256]; }},
      {302, [=](V cur, V) { return cur[17] * (cur[18] - b(1)) * cur[230]; }},
      {303,
       [=](V cur, V) { return (cur[43] - b(1)) * (cur[43] - b(2)) * (cur[43] - b(3)) * cur[43]; }},
      {304, [=](V cur, V) { return (cur[39] - b(1)) * cur[39]; }},
      {305, [=](V cur, V) { return (cur[40] - b(1)) * cur[40]; }},
      {306, [=](V cur, V) { return cur[18] * cur[249]; }},
      {307, [=](V cur, V) { return cur[18] * cur[240]; }},
      {308,
       [=](V, V nxt) {
         return (nxt[142] - b(12)) * (nxt[142] - b(14)) * (nxt[142] - b(30)) * (nxt[142] - b(4));
       }},
      {309, [=](V, V nxt) { return (nxt[142] - b(4)) * (nxt[142] - b(6)); }},
      {310,
       [=](V, V nxt) {
         return (nxt[64] - b(1)) * (nxt[64] - b(2)) * (nxt[64] - b(3)) * (nxt[64] - b(4));
       }},
      {311, [=](V cur, V) { return cur[97] * cur[97] * cur[97] * cur[255]; }},
      {312, [=](V cur, V) { return cur[98] * cur[98] * cur[98] * cur[257]; }},
      {313, [=](V cur, V) { return cur[99] * cur[99] * cur[99] * cur[258]; }},
      {314, [=](V cur, V) { return cur[100] * cur[100] * cur[100] * cur[260]; }},
      {315, [=](V cur, V) { return cur[101] * cur[101] * cur[101] * cur[263]; }},
      {316, [=](V cur, V) { return cur[102] * cur[102] * cur[102] * cur[268]; }},
      {317, [=](V cur, V) { return cur[103] * cur[103] * cur[103] * cur[271]; }},
      {318, [=](V cur, V) { return cur[104] * cur[104] * cur[104] * cur[276]; }},
      {319, [=](V cur, V) { return cur[105] * cur[105] * cur[105] * cur[278]; }},
      {320, [=](V cur, V) { return cur[106] * cur[106] * cur[106] * cur[280]; }},
      {321, [=](V cur, V) { return cur[107] * cur[107] * cur[107] * cur[281]; }},
      {322, [=](V cur, V) { return cur[108] * cur[108] * cur[108] * cur[283]; }},
      {323, [=](V cur, V nxt) { return (nxt[139] - b(1)) * (nxt[142] - b(28)) * cur[308]; }},
      {324, [=](V cur, V nxt) { return (nxt[142] - b(14)) * cur[309]; }},
      {325, [=](V cur, V nxt) { return (nxt[64] - b(5)) * cur[310]; }},
      {326, [=](V, V nxt) { return (nxt[12] - b(1)) * (nxt[13] - b(1)) * nxt[14]; }},
      {327, [=](V cur, V) { return cur[39] * (cur[23] - cur[22]); }},
      {328, [=](V cur, V nxt) { return (nxt[147] - b(1)) * nxt[147] * cur[323]; }},
      {329,
       [=](V, V nxt) { return (nxt[12] - b(1)) * nxt[13] * (nxt[14] - b(1)) * (nxt[15] - b(1)); }},
      {330, [=](V, V nxt) { return (nxt[62] - b(1)) * (nxt[62] - b(2)) * nxt[62]; }},
      {331, [=](V cur, V) { return cur[24] * cur[27]; }},
      {332, [=](V cur, V nxt) { return cur[24] * nxt[24]; }},
      {333, [=](V cur, V nxt) { return (nxt[142] - b(12)) * cur[324]; }},
      {334,
       [=](V cur, V) {
         return (cur[10] - b(34)) * (cur[10] - b(40)) * (cur[10] - b(48)) * (cur[10] - b(56));
       }},
      {335,
       [=](V cur, V nxt) {
         return (nxt[139] - b(1)) * (nxt[142] - b(28)) * (nxt[142] - b(30)) * cur[324];
       }},
      {336, [=](V, V nxt) { return nxt[22] * (b(1) - nxt[44]); }},
      {337, [=](V, V nxt) { return nxt[39] * nxt[44]; }},
      {338, [=](V, V nxt) { return nxt[23] * (b(1) - nxt[44]); }},
      {339, [=](V, V nxt) { return nxt[40] * nxt[44]; }},
      {340, [=](V, V nxt) { return nxt[24] * (b(1) - nxt[44]); }},
      {341, [=](V, V nxt) { return nxt[41] * nxt[44]; }},
      {342, [=](V, V nxt) { return nxt[25] * (b(1) - nxt[44]); }},
      {343, [=](V, V nxt) { return nxt[42] * nxt[44]; }},
      {344, [=](V, V nxt) { return nxt[26] * (b(1) - nxt[44]); }},
      {345, [=](V, V nxt) { return nxt[43] * nxt[44]; }},
      {346, [=](V, V nxt) { return nxt[39] * (b(1) - nxt[44]); }},
      {347, [=](V, V nxt) { return nxt[22] * nxt[44]; }},
      {348, [=](V, V nxt) { return nxt[40] * (b(1) - nxt[44]); }},
      {349, [=](V, V nxt) { return nxt[23] * nxt[44]; }},
      {350, [=](V, V nxt) { return nxt[41] * (b(1) - nxt[44]); }},
      {351, [=](V, V nxt) { return nxt[24] * nxt[44]; }},
      {352, [=](V, V nxt) { return nxt[42] * (b(1) - nxt[44]); }},
      {353, [=](V, V nxt) { return nxt[25] * nxt[44]; }},
      {354, [=](V, V nxt) { return nxt[43] * (b(1) - nxt[44]); }},
      {355, [=](V, V nxt) { return nxt[26] * nxt[44]; }},
      {356, [=](V cur, V nxt) { return nxt[16] * (nxt[17] - b(1)) * (nxt[18] - b(1)) * cur[329]; }},
      {357, [=](V cur, V nxt) { return (nxt[15] - b(1)) * (nxt[16] - b(1)) * nxt[17] * cur[326]; }},
      {358, [=](V cur, V) { return cur[39] * cur[42]; }},
      {359, [=](V cur, V nxt) { return nxt[15] * (nxt[16] - b(1)) * nxt[17] * cur[326]; }},
      {360, [=](V cur, V nxt) { return (nxt[62] - b(2)) * (nxt[62] - b(3)) * nxt[62] * cur[325]; }},
      {361, [=](V cur, V) { return (cur[62] - b(2)) * (cur[62] - b(3)) * cur[62]; }},
      {362,
       [=](V cur, V nxt) {
         return nxt[22] * (cur[39] * (nxt[23] - b(4294967295)) - b(1)) * cur[245];
       }},
      {363,
       [=](V cur, V nxt) {
         return cur[218] * (cur[40] * (cur[282] - b(1)) * (nxt[9] - cur[9] - b(3)) +
                            (cur[40] - b(1)) * (cur[282] - b(1)) * (nxt[9] - cur[9] - b(2)) +
                            cur[22] * (nxt[9] - cur[9] - b(1)));
       }},
      {364, [=](V cur, V) { return (cur[41] - b(2)) * (cur[41] - b(3)) * cur[218] * cur[243]; }},
      {365, [=](V cur, V) { return (cur[42] - b(2)) * (cur[42] - b(3)) * cur[218] * cur[254]; }},
      {366, [=](V cur, V) { return (cur[44] - b(2)) * (cur[44] - b(3)) * cur[218] * cur[299]; }},
      {367,
       [=](V cur, V) { return (cur[64] - b(1)) * (cur[64] - b(2)) * (cur[64] - b(3)) * cur[64]; }},
      {368,
       [=](V cur, V nxt) {
         return (cur[62] - b(1)) * (cur[62] - b(3)) * cur[62] * (nxt[62] - b(2));
       }},
      {369,
       [=](V cur, V nxt) {
         return (nxt[142] - b(12)) * (nxt[142] - b(28)) * (nxt[142] - b(30)) * cur[309];
       }},
      {370,
       [=](V cur, V nxt) {
         const BFieldElement a = cur[145] - b(2) * nxt[145], bb = cur[143] - b(2) * nxt[143];
         return cur[328] * (b(2) * a * bb - a - bb + b(1));
       }},
      {371, [=](V cur, V nxt) { return (nxt[139] - b(1)) * (nxt[142] - b(28)) * cur[333]; }},
      {372,
       [=](V cur, V nxt) {
         return (nxt[57] - cur[57] - b(1)) * (cur[58] - b(16)) * (cur[58] - b(32)) *
                (nxt[59] - cur[59] - b(1));
       }},
      {373, [=](V cur, V nxt) { return (nxt[62] - b(1)) * (nxt[62] - b(3)) * nxt[62] * cur[361]; }},
      {374,
       [=](V cur, V nxt) {
         return (cur[62] - b(1)) * (cur[62] - b(2)) * cur[62] * (nxt[62] - b(3));
       }},
      {375,
       [=](V cur, V nxt) { return (nxt[62] - b(3)) * nxt[62] * (nxt[63] - b(40)) * cur[325]; }},
      {376,
       [=](V cur, V nxt) {
         return (nxt[63] - b(18)) * (nxt[63] - b(34)) * (nxt[63] - b(40)) * cur[325];
       }},
      {377, [=](V cur, V nxt) { return cur[143] * (b(1) - nxt[143] * nxt[144]) * cur[335]; }},
      {378, [=](V cur, V nxt) { return cur[143] * nxt[147] * nxt[147]; }},
  };
}

}  // namespace orvik_air::constraints::test_definitions
