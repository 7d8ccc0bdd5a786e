// A mod provider double for the tests: features, packages and options held in
// vectors, every change logged as text. Never part of the program.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/mod_provider.h"

// Keeps features and packages in vectors that the table's callbacks read and change. Each callback
// is a captureless lambda that reaches this object through user_data.
struct ModDouble {
  HaldenLauncherCModProvider table{};
  std::vector<HaldenLauncherCModFeature> features;
  std::vector<HaldenLauncherCModPackage> packages;
  std::vector<std::string> log;
  const char* error = "";

  // Recovers the double from the user_data pointer that the table passes back.
  static ModDouble* self(void* u) { return static_cast<ModDouble*>(u); }

  ModDouble() {
    table.user_data = this;
    table.feature_count = [](void* u) { return (int)self(u)->features.size(); };
    table.get_feature = [](void* u, int i, HaldenLauncherCModFeature* out) {
      // Out-of-range indices answer 0 and leave out untouched.
      if (i < 0 || i >= (int)self(u)->features.size()) return 0;
      *out = self(u)->features[(size_t)i];
      return 1;
    };
    table.package_count = [](void* u) { return (int)self(u)->packages.size(); };
    table.get_package = [](void* u, int i, HaldenLauncherCModPackage* out) {
      if (i < 0 || i >= (int)self(u)->packages.size()) return 0;
      *out = self(u)->packages[(size_t)i];
      return 1;
    };
    table.last_error = [](void* u) { return self(u)->error; };
    // The option setters only log their arguments joined by spaces and always answer 1. Stored
    // features and packages stay unchanged.
    table.set_feature_option = [](void* u, const char* p, const char* f, const char* k, const char* v) {
      self(u)->log.push_back(std::string("set_feature_option ") + p + " " + f + " " + k + " " + v);
      return 1;
    };
    table.set_package_option = [](void* u, const char* p, const char* k, const char* v) {
      self(u)->log.push_back(std::string("set_package_option ") + p + " " + k + " " + v);
      return 1;
    };
    // Updates every feature whose package and id both match, then logs. An unknown pair is still
    // logged and still answers 1.
    table.set_feature_enabled = [](void* u, const char* p, const char* f, int on) {
      for (auto& feat : self(u)->features)
        if (!std::strcmp(feat.package_id, p) && !std::strcmp(feat.id, f)) feat.enabled = on;
      self(u)->log.push_back(std::string("set_feature_enabled ") + p + " " + f + " " + std::to_string(on));
      return 1;
    };
    table.set_package_enabled = [](void* u, const char* p, int on) {
      for (auto& pkg : self(u)->packages)
        if (!std::strcmp(pkg.id, p)) pkg.enabled = on;
      self(u)->log.push_back(std::string("set_package_enabled ") + p + " " + std::to_string(on));
      return 1;
    };
  }
  // The table's user_data points at this object, so a copy would call back into the original. The
  // deleted copy also suppresses the implicit move.
  ModDouble(const ModDouble&) = delete;

  // snprintf truncates each text to its field. The returned reference lives inside the vector and
  // is invalidated by a later add that reallocates it.
  HaldenLauncherCModFeature& add_feature(const char* package, const char* id, const char* title, bool restricted,
                                         bool enabled) {
    HaldenLauncherCModFeature f{};
    std::snprintf(f.package_id, sizeof f.package_id, "%s", package);
    std::snprintf(f.id, sizeof f.id, "%s", id);
    std::snprintf(f.title, sizeof f.title, "%s", title);
    f.restricted = restricted;
    f.enabled = enabled;
    features.push_back(f);
    return features.back();
  }
  HaldenLauncherCModPackage& add_package(const char* id, const char* name, bool enabled) {
    HaldenLauncherCModPackage p{};
    std::snprintf(p.id, sizeof p.id, "%s", id);
    std::snprintf(p.name, sizeof p.name, "%s", name);
    // Every package gets the fixed version 1.0.
    std::snprintf(p.version, sizeof p.version, "1.0");
    p.enabled = enabled;
    packages.push_back(p);
    return packages.back();
  }
};
