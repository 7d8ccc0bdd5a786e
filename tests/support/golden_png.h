// Screenshots against their reviewed pictures: the mean absolute difference
// per channel between two RGB PNGs of one size. VOG_UPDATE_GOLDEN=1 replaces
// the reviewed picture with the new one.
#pragma once
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// The difference, or -1 when either picture is missing or the sizes differ;
// w and h (when given) get the first picture's size.
inline double cyc_png_difference(const std::string& a, const std::string& b, int* w = nullptr, int* h = nullptr) {
  int wa = 0, ha = 0, ca = 0, wb = 0, hb = 0, cb = 0;
  unsigned char* pa = stbi_load(a.c_str(), &wa, &ha, &ca, 3);
  unsigned char* pb = stbi_load(b.c_str(), &wb, &hb, &cb, 3);
  double diff = -1.0;
  if (pa && pb && wa == wb && ha == hb) {
    double sum = 0;
    for (size_t i = 0; i < size_t(wa) * size_t(ha) * 3; ++i) sum += std::abs(int(pa[i]) - int(pb[i]));
    diff = sum / (double(wa) * ha * 3);
  }
  if (w) *w = pa ? wa : 0;
  if (h) *h = pa ? ha : 0;
  stbi_image_free(pa);
  stbi_image_free(pb);
  return diff;
}

// A page drawn as reviewed: the shot within a level per channel of the
// golden picture (text moved or another page is far more).
inline void cyc_expect_golden_png(const std::filesystem::path& shot, const std::filesystem::path& golden) {
  if (std::getenv("VOG_UPDATE_GOLDEN"))
    std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
  const double diff = cyc_png_difference(shot.string(), golden.string());
  ASSERT_GE(diff, 0.0) << shot << ": golden " << golden << " missing or of another size";
  EXPECT_LT(diff, 1.0) << shot << " differs from " << golden << " (mean difference " << diff << ")";
}
