// mirvado-render: draws the clock face for one time into a BMP or PNG file, exactly as the
// clock window shows it (same drawing, same palette).
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "clock/ClockColors.h"
#include "clock/ClockPainter.h"
#include "clock/ClockToolz.h"
#include "platform/Graphics.h"
#include "platform/System.h"
#include "toolbox/Toolz.h"
#include "tools/ImageFile.h"

namespace {

// Status 2 also reports an output file that could not be written. Status 1 covers a size without a
// picture and failures while drawing or encoding; success and --help end with 0.
constexpr int ExitBadArguments = 2;
constexpr int ExitNoPicture = 1;
// The argument's range; sizes from 6689 on give the empty picture (see ClockPictureSize).
constexpr int MaxSize = 10000;

const char* const Usage =
    "usage: mirvado-render [--size N] [--time HH:MM:SS[.mmm]] [--no-text] [--back 0xBBGGRR]\n"
    "                      --out FILE.bmp|FILE.png\n"
    "  --size N      edge of the picture in pixels (default 200)\n"
    "  --time T      time of day shown, 24-hour (default: the current local time)\n"
    "  --no-text     leave out the digital time\n"
    "  --back C      colour around the dial, 0x00BBGGRR as the clock's colours (default 0xCCCCCC)\n"
    "  --out FILE    24-bit BMP or PNG, chosen by the extension\n";

// The initial values stand for arguments that were not given. An empty Time makes main read the
// local clock when it paints, and an empty Out counts as missing, so an explicit empty file name
// is refused too.
struct Options {
    int Size = 200;
    std::optional<TDateTime> Time;
    bool ShowText = true;
    TColor Back = 0xCCCCCC;
    std::string Out;
    bool Help = false;
};

// Thrown by the parsers and caught in main around ParseArguments. It does not derive from
// std::exception, so a handler for that type would let it through.
struct BadArgument {
    std::string Message;
};

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

int HexValue(char C) {
    if (IsDigit(C)) return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

// Accepts an optional sign and decimal digits. A negative size is returned as it is, since main
// leaves it to ClockPictureSize to say whether a size gives a picture.
int ParseSize(const std::string& Text) {
    std::size_t At = 0;
    const bool Negative = !Text.empty() && Text[0] == '-';
    if (!Text.empty() && (Text[0] == '-' || Text[0] == '+')) At = 1;
    // True for an empty text (0 == 0) and for a lone sign (1 == 1), neither of which has a digit
    // to read.
    if (At == Text.size()) throw BadArgument{"--size needs a whole number, not '" + Text + "'"};
    long long Value = 0;
    for (; At < Text.size(); ++At) {
        if (!IsDigit(Text[At]))
            throw BadArgument{"--size needs a whole number, not '" + Text + "'"};
        Value = Value * 10 + (Text[At] - '0');
        // Testing after each digit keeps Value at 100009 or less, so a very long number is refused
        // before it can overflow. The sign is not applied yet: -20000 is refused here as well.
        if (Value > MaxSize) throw BadArgument{"--size is at most " + std::to_string(MaxSize)};
    }
    return static_cast<int>(Negative ? -Value : Value);
}

// One or two digits, up to Max.
int ParseTimeField(const std::string& Text, std::size_t& At, int Max, const std::string& Whole) {
    // At is shared with ParseTime and is left on the first character not consumed. Reading stops
    // after two digits, so in "123:00:00" the hour is 12 and the caller then finds '3' where it
    // needs a colon.
    const std::size_t Start = At;
    int Value = 0;
    while (At < Text.size() && IsDigit(Text[At]) && At - Start < 2)
        Value = Value * 10 + (Text[At++] - '0');
    if (At == Start || Value > Max)
        throw BadArgument{"--time needs HH:MM:SS[.mmm], not '" + Whole + "'"};
    return Value;
}

// The fields are held to their ranges here because SafeEncodeDateTime answers a bad part with 0.0,
// which could not be told from midnight on day 0.
TDateTime ParseTime(const std::string& Text) {
    const BadArgument Bad{"--time needs HH:MM:SS[.mmm], not '" + Text + "'"};
    std::size_t At = 0;
    const int Hour = ParseTimeField(Text, At, 23, Text);
    if (At >= Text.size() || Text[At++] != ':') throw Bad;
    const int Minute = ParseTimeField(Text, At, 59, Text);
    if (At >= Text.size() || Text[At++] != ':') throw Bad;
    const int Second = ParseTimeField(Text, At, 59, Text);
    int Millisecond = 0;
    if (At < Text.size()) {
        // A decimal fraction of the second, to the millisecond: ".5" is 500 ms.
        if (Text[At++] != '.') throw Bad;
        int Digits = 0;
        for (; At < Text.size(); ++At, ++Digits) {
            // A fourth digit is refused, not rounded away.
            if (!IsDigit(Text[At]) || Digits == 3) throw Bad;
            Millisecond = Millisecond * 10 + (Text[At] - '0');
        }
        if (Digits == 0) throw Bad;
        // Scales by the digits read: ".5" goes 5, 50, 500, while ".05" has two digits and goes
        // from 5 to 50.
        for (; Digits < 3; ++Digits) Millisecond *= 10;
    }
    // Day 0 of the date-time scale: only the time of day matters to the face.
    return SafeEncodeDateTime(1899, 12, 30, Hour, Minute, Second, Millisecond);
}

TColor ParseColor(const std::string& Text) {
    const BadArgument Bad{"--back needs a colour 0xBBGGRR, not '" + Text + "'"};
    // The length test comes first, so both prefix characters exist when they are read. It leaves
    // one to six hex digits, which keeps the value within 0xFFFFFF.
    if (Text.size() < 3 || Text.size() > 8 || Text[0] != '0' || (Text[1] != 'x' && Text[1] != 'X'))
        throw Bad;
    TColor Value = 0;
    for (std::size_t I = 2; I < Text.size(); ++I) {
        const int Digit = HexValue(Text[I]);
        if (Digit < 0) throw Bad;
        // "0x1F" gives 1, then 1 * 16 + 15 = 31, a dark red because red is the lowest byte.
        Value = Value * 16 + Digit;
    }
    return Value;
}

// Reads from left to right, so the last of a repeated option wins. --help returns at once without
// needing --out, but a bad argument in front of it is still reported.
Options ParseArguments(const std::vector<std::string>& Arguments) {
    Options Result;
    for (std::size_t I = 0; I < Arguments.size(); ++I) {
        const std::string& Name = Arguments[I];
        if (Name == "--help" || Name == "-h") {
            Result.Help = true;
            return Result;
        }
        if (Name == "--no-text") {
            Result.ShowText = false;
            continue;
        }
        // Checked before the value is fetched, so an unknown name at the very end is reported as
        // unknown and not as lacking a value.
        if (Name != "--size" && Name != "--time" && Name != "--back" && Name != "--out")
            throw BadArgument{"unknown argument '" + Name + "'"};
        if (I + 1 >= Arguments.size()) throw BadArgument{Name + " needs a value"};
        const std::string& Value = Arguments[++I];
        if (Name == "--size")
            Result.Size = ParseSize(Value);
        else if (Name == "--time")
            Result.Time = ParseTime(Value);
        else if (Name == "--back")
            Result.Back = ParseColor(Value);
        else
            Result.Out = Value;
    }
    if (Result.Out.empty()) throw BadArgument{"--out FILE is missing"};
    // Refused before any drawing. main relies on this when it treats every format other than PNG
    // as BMP.
    if (ImageFormatForPath(Result.Out) == ImageFormat::Unknown)
        throw BadArgument{"--out needs a file ending in .bmp or .png, not '" + Result.Out + "'"};
    return Result;
}

// Hands Status back so that main can report and leave in one return statement.
int Fail(int Status, const std::string& Message) {
    std::fprintf(stderr, "mirvado-render: %s\n", Message.c_str());
    return Status;
}

}  // namespace

int main(int Argc, char** Argv) {
    Options Opt;
    try {
        Opt = ParseArguments(std::vector<std::string>(Argv + 1, Argv + Argc));
    } catch (const BadArgument& Bad) {
        return Fail(ExitBadArguments, Bad.Message + " (--help for usage)");
    }
    if (Opt.Help) {
        std::fputs(Usage, stdout);
        return 0;
    }

    // Known before drawing, so a hopeless size costs nothing.
    if (ClockPictureSize(Opt.Size) == 0)
        return Fail(ExitNoPicture,
                    "size " + std::to_string(Opt.Size) + " gives an empty picture" +
                        (Opt.Size > 6688 ? " (the face is drawn at four times its size, which from "
                                           "6689 on exceeds the largest bitmap)"
                                         : ""));

    // The clock window's painter: DrawClock's picture, drawn a small tile at a time, so a large
    // face needs the picture's own memory and little more.
    TBitmap Picture;
    TClockPainter Painter;
    try {
        Painter.Paint(Picture, Opt.Size, Opt.ShowText, Opt.Time ? *Opt.Time : LocalNow(), Opt.Back,
                      ClockColors);
    } catch (const std::exception& Error) {
        return Fail(ExitNoPicture, std::string("cannot draw the clock: ") + Error.what());
    }
    // The encoders would throw for an empty picture; testing here gives a message that names the
    // size.
    if (Picture.Width() == 0 || Picture.Height() == 0)
        return Fail(ExitNoPicture, "size " + std::to_string(Opt.Size) + " gives an empty picture");

    // Rows holds a reference to Picture and no pixels of its own, so Picture must stay alive and
    // unchanged until encoding is done.
    const PixelRows Rows{Picture.Width(), Picture.Height(),
                         [&Picture](int Y) -> const std::uint8_t* { return Picture.ScanLine(Y); }};
    // The complete file is built in memory first, so a failure to encode leaves an existing output
    // file untouched.
    std::vector<std::uint8_t> File;
    try {
        File = ImageFormatForPath(Opt.Out) == ImageFormat::Png ? EncodePng(Rows) : EncodeBmp(Rows);
    } catch (const std::exception& Error) {
        return Fail(ExitNoPicture, std::string("cannot encode the picture: ") + Error.what());
    }
    std::string Error;
    if (!WriteFileReplacing(Opt.Out, File, Error)) return Fail(ExitBadArguments, Error);
    return 0;
}
