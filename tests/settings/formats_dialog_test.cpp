// The Formats dialog's MP3 choice: a bit rate or a VBR quality, shown from and given back as qualities.
#include "settings/ui/FormatsDialog.h"
#include "support/Gui.h"

#include <QComboBox>
#include <gtest/gtest.h>

using tonvera::settings::FormatsDialog;
using tonvera::settings::TargetQualities;

TEST(FormatsDialog, Mp3TakesABitRateOrAVbrQuality)
{
    TargetQualities shown;
    shown.mp3Vbr = 3;
    FormatsDialog dialog(shown);
    auto* mp3 = testtools::child<QComboBox>(dialog, "cmbMp3Quality");
    EXPECT_EQ(mp3->currentText(), "VBR V3 (about 175 kbit/s)");
    EXPECT_EQ(dialog.qualities(), shown);

    mp3->setCurrentText("VBR V0 (about 245 kbit/s)");
    EXPECT_EQ(dialog.qualities().mp3Vbr, 0);
    EXPECT_FALSE(dialog.qualities().mp3BitRate);
    mp3->setCurrentText("192 kbit/s");
    EXPECT_FALSE(dialog.qualities().mp3Vbr);
    EXPECT_EQ(dialog.qualities().mp3BitRate, 192);
    mp3->setCurrentText("Mode's own (WAV to MP3 320, others 128)");
    EXPECT_EQ(dialog.qualities(), TargetQualities());
}
