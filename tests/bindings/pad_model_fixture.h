// A launcher model over binding files in a scratch folder, with no gamepad
// connected: the fixture the controller page and the pad pairing tests share.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "launcher/input/binding_stores.h"
#include "launcher/input/launcher_bindings.h"
#include "launcher/input/pad_binds.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_strings.h"

// Two distinct 32-character GUID strings, the length enumeration gives a real pad, standing for
// two different controllers.
inline const char* const kGuidA = "030000005e0400008e02000010010000";
inline const char* const kGuidB = "03000000de2800000112000001000000";

// Builds a pad record as enumeration reports one: zero-initialised first so unset fields and
// string tails are zero, with names copied by vog_str_copy bounded by each field's size.
inline LauncherPadInfo pad(int id, const char* name, const char* guid, bool gyro = false, float value = 0) {
    LauncherPadInfo p{};
    p.instance_id = id;
    vog_str_copy(p.name, sizeof p.name, name);
    vog_str_copy(p.guid, sizeof p.guid, guid);
    p.gyro_present = gyro;
    p.gyro_value = value;
    return p;
}

class PadModelFixture : public ::testing::Test {
protected:
    // Each test gets its own folder named by process id and test name, wiped first so files from
    // an earlier run cannot leak in. The forget calls drop every store's cached state and the
    // connected pad list is emptied, so nothing carries over between tests.
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("vog_pads_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        home = std::filesystem::current_path();
        std::filesystem::current_path(dir);  // the generic key store lives in the working folder
        config = (dir / "config.ini").string();
        binds = (dir / "binds.ini").string();
        vog_keybinds_forget();
        vog_psx_keys_forget();
        vog_nes_keys_forget();
        vog_n64_cfg_forget();
        vog_bind_set_connected_pads(nullptr, 0);
    }
    // Restores the working folder before deleting the scratch folder, so the folder removed is no
    // longer the current one.
    void TearDown() override {
        vog_bind_set_connected_pads(nullptr, 0);
        std::filesystem::current_path(home);
        std::filesystem::remove_all(dir);
    }
    // Fills the shared descriptor from the named console profile and loads every binding store
    // from this test's two files. The profile id must name an existing profile, since its pointer
    // is used directly.
    std::unique_ptr<LauncherModel> model(const char* profile_id, int players = 4) {
        const LauncherConsoleProfile* prof = vog_profile_find(profile_id);
        d.console_name = prof->console_name;
        d.console_id = prof->id;
        d.max_players = players;
        auto m = std::make_unique<LauncherModel>();
        vog_model_init(m.get(), nullptr, &d, nullptr);
        vog_bind_load_all(m.get(), config.c_str(), binds.c_str());
        return m;
    }
    // Kept as a member, so it outlives each model() call that fills it.
    LauncherDescriptor d{};
    std::filesystem::path dir, home;
    std::string config, binds;  // the facade keeps pointers to both
};
