#include "platform/gtk/IniEngine.h"

#include "platform/Text.h"

#include <algorithm>
#include <vector>

namespace {

// Ctrl-Z too: "Size=400" followed by the end-of-file mark reads as 400, as on Windows.
bool IsBlank(char Ch) { return Ch == ' ' || (Ch >= '\t' && Ch <= '\r') || Ch == '\x1A'; }

std::string_view Trim(std::string_view Text) {
    while (!Text.empty() && IsBlank(Text.front())) Text.remove_prefix(1);
    while (!Text.empty() && IsBlank(Text.back())) Text.remove_suffix(1);
    return Text;
}

bool SameName(std::string_view Stored, const UnicodeString& Wanted) {
    // One unit more than wanted is enough to tell a longer name apart.
    return SameIniName(FromUtf8(Stored, Wanted.size() + 1), Wanted);
}

enum class LineKind { Other, Section, Key };

// One line of the text: where it lies, and for headers and keys the trimmed name and value.
struct IniLine {
    std::size_t Begin = 0;  // first byte of the line
    std::size_t End = 0;    // first byte of its line break (or the end of the text)
    std::size_t Next = 0;   // first byte after its line break
    LineKind Kind = LineKind::Other;
    std::string_view Name;
    std::string_view Value;
};

IniLine ClassifyLine(std::string_view Text, std::size_t Begin, std::size_t End, std::size_t Next) {
    IniLine Line;
    Line.Begin = Begin;
    Line.End = End;
    Line.Next = Next;
    const std::string_view Content = Trim(Text.substr(Begin, End - Begin));
    if (Content.empty() || Content.front() == ';') return Line;
    if (Content.front() == '[') {
        const std::size_t Close = Content.rfind(']');
        if (Close == std::string_view::npos) return Line;
        Line.Kind = LineKind::Section;
        Line.Name = Trim(Content.substr(1, Close - 1));
        return Line;
    }
    const std::size_t Equals = Content.find('=');
    if (Equals == std::string_view::npos) return Line;
    Line.Kind = LineKind::Key;
    Line.Name = Trim(Content.substr(0, Equals));
    Line.Value = Trim(Content.substr(Equals + 1));
    return Line;
}

// The text split into lines; a UTF-8 byte-order mark in front belongs to no line's content.
std::vector<IniLine> SplitLines(std::string_view Text) {
    std::vector<IniLine> Lines;
    std::size_t Pos = Text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (Pos < Text.size()) {
        std::size_t End = Text.find_first_of("\r\n", Pos);
        std::size_t Next;
        if (End == std::string_view::npos) {
            End = Next = Text.size();
        } else {
            Next = End + 1;
            if (Text[End] == '\r' && Next < Text.size() && Text[Next] == '\n') ++Next;
        }
        Lines.push_back(ClassifyLine(Text, Pos, End, Next));
        Pos = Next;
    }
    return Lines;
}

// Index of the first header named Section, or Lines.size().
std::size_t FindSection(const std::vector<IniLine>& Lines, const UnicodeString& Section) {
    for (std::size_t I = 0; I < Lines.size(); ++I)
        if (Lines[I].Kind == LineKind::Section && SameName(Lines[I].Name, Section)) return I;
    return Lines.size();
}

bool HasLineBreakOrNul(const UnicodeString& Text) {
    return Text.find_first_of(UnicodeString(u"\r\n\0", 3)) != UnicodeString::npos;
}

bool IsStorableName(const UnicodeString& Name) {
    if (Name.empty() || HasLineBreakOrNul(Name)) return false;
    const std::string Bytes = ToUtf8(Name);
    return Trim(Bytes).size() == Bytes.size();
}

// The line break new lines get: the one the text already uses, LF for a text without any.
std::string_view LineBreakOf(std::string_view Text) {
    const std::size_t End = Text.find_first_of("\r\n");
    if (End == std::string_view::npos) return "\n";
    if (Text[End] == '\n') return "\n";
    return Text.substr(End + 1, 1) == "\n" ? "\r\n" : "\r";
}

}  // namespace

UnicodeString IniReadValue(std::string_view FileText, const UnicodeString& Section,
                           const UnicodeString& Key) {
    const std::vector<IniLine> Lines = SplitLines(FileText);
    for (std::size_t I = FindSection(Lines, Section) + 1; I < Lines.size(); ++I) {
        if (Lines[I].Kind == LineKind::Section) break;
        if (Lines[I].Kind != LineKind::Key || !SameName(Lines[I].Name, Key)) continue;
        std::string_view Value = Lines[I].Value;
        if (Value.size() >= 2 && (Value.front() == '"' || Value.front() == '\'') &&
            Value.back() == Value.front())
            Value = Value.substr(1, Value.size() - 2);
        // The profile functions hand values over as C strings: a NUL ends them.
        return FromUtf8(Value.substr(0, Value.find('\0')), IniMaxValueLength);
    }
    return {};
}

bool IniWriteValue(std::string& FileText, const UnicodeString& Section, const UnicodeString& Key,
                   const UnicodeString& Value) {
    if (!IsStorableName(Section) || !IsStorableName(Key) || HasLineBreakOrNul(Value)) return false;
    if (Key.front() == u';' || Key.front() == u'[' || Key.find(u'=') != UnicodeString::npos)
        return false;

    const std::vector<IniLine> Lines = SplitLines(FileText);
    const std::string_view LineBreak = LineBreakOf(FileText);
    const std::string ValueText = ToUtf8(Value);
    const std::string KeyLine = ToUtf8(Key) + '=' + ValueText;

    const std::size_t Header = FindSection(Lines, Section);
    if (Header == Lines.size()) {
        std::string Added;
        if (!FileText.empty()) {
            const char Last = FileText.back();
            if (Last != '\n' && Last != '\r') Added += LineBreak;
            // A blank line between sections, unless the text already ends with one.
            const bool EndsBlank =
                !Lines.empty() && Lines.back().Kind == LineKind::Other &&
                Trim(std::string_view(FileText).substr(Lines.back().Begin,
                                                       Lines.back().End - Lines.back().Begin))
                    .empty();
            if (!EndsBlank) Added += LineBreak;
        }
        Added += '[';
        Added += ToUtf8(Section);
        Added += ']';
        Added += LineBreak;
        Added += KeyLine;
        Added += LineBreak;
        FileText += Added;
        return true;
    }

    std::size_t LastKey = Header;
    for (std::size_t I = Header + 1; I < Lines.size(); ++I) {
        const IniLine& Line = Lines[I];
        if (Line.Kind == LineKind::Section) break;
        if (Line.Kind != LineKind::Key) continue;
        if (SameName(Line.Name, Key)) {
            // Keep the name as the file spells it; the line break stays where it is.
            std::string NewLine(Line.Name);
            NewLine += '=';
            NewLine += ValueText;
            FileText.replace(Line.Begin, Line.End - Line.Begin, NewLine);
            return true;
        }
        LastKey = I;
    }

    const IniLine& After = Lines[LastKey];
    std::string Added;
    if (After.Next == After.End) Added += LineBreak;  // the last line of the text had no break
    Added += KeyLine;
    if (After.Next != After.End) Added += LineBreak;
    FileText.insert(After.Next, Added);
    return true;
}
