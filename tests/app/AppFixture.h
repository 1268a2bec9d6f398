// A fresh headless platform and a fresh clock window for each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Main.h"
#include "platform/Graphics.h"
#include "platform/Text.h"
#include "platform/headless/Headless.h"
#include "settings/INIToolz.h"
#include "toolbox/Toolz.h"

// 3 May 2021, 14:25:36.250
inline TDateTime SampleNow() { return SafeEncodeDateTime(2021, 5, 3, 14, 25, 36, 250); }

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        Headless::Reset();
        // The settings file of the fresh platform, and no values of an earlier test waiting.
        ChooseSettingsFile();
        frmMain = nullptr;
        ClockTime = 0.0;
        LockMode = false;
        Headless::SetNow(SampleNow());
        Application.SetTitle(u"Mirvado 1.20");
    }
    void TearDown() override {
        Headless::Reset();
        ChooseSettingsFile();
        frmMain = nullptr;
    }

    TfrmMain& Create() {
        Application.CreateForm(frmMain);
        return *frmMain;
    }

    // The clock texts drawn for while Trace was recording: each drawing of the face, whole or
    // only where it changed, measures its text once, height first.
    static std::vector<std::string> DrawnTimes(const CanvasTrace& Trace) {
        std::vector<std::string> Times;
        for (const CanvasCall& Call : Trace.Calls())
            if (Call.What == CanvasCall::TextHeight) Times.push_back(ToUtf8(Call.Text));
        return Times;
    }

    static std::string Setting(const char16_t* Key) {
        const auto Value = Headless::StoredSetting(Key);
        return Value ? ToUtf8(*Value) : std::string("<none>");
    }

    // The picture's top-left pixel as 0x00BBGGRR: the background around the dial.
    static std::uint32_t CornerPixel(TfrmMain& Form) {
        const std::uint8_t* Row = Form.ImageMain.PictureBitmap().ScanLine(0);
        return std::uint32_t(Row[0]) << 16 | std::uint32_t(Row[1]) << 8 | Row[2];
    }
};
