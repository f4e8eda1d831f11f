#pragma once
// The main window's layout: positions and sizes in client pixels at 96 dpi.

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QStringView>

#include <array>

namespace layout {

inline constexpr QRect kOuterGeometry{192, 114, 696, 480}; // frame and title bar included
inline constexpr QSize kClientExtent{625, 425};
inline constexpr int kWindowFontPixels = 11;
inline constexpr QStringView kFaceName = u"MS Sans Serif";
inline constexpr QStringView kCaption = u"QOT 2009 (справочник по математике)";

struct LabelLayout {
    QStringView name;
    QRect rect; // the size the layout records for the text
    QStringView text;
    int fontPixels;
    bool visibleAtStart;
};

// Label1 .. Label9. The sizes are what the texts measure in the classic face,
// and each label keeps exactly its rectangle; a substituted font is condensed
// where it would run wider.
// clang-format off
inline constexpr std::array<LabelLayout, 9> kLabels{{
    {u"Label1", {64, 8, 560, 24},
     u"           некоторые степени чисел 2, 3, 5, 7, 11, 13, 17, 19 ...           ", 21, true},
    {u"Label2", {72, 48, 66, 20}, u"степень:", 16, true},
    {u"Label3", {72, 200, 96, 13}, u"www.qot-spravka.ru", 11, true},
    {u"Label4", {64, 336, 80, 13}, u"программист и ", 11, false},
    {u"Label5", {64, 352, 78, 13}, u"администратор", 11, false},
    {u"Label6", {64, 368, 29, 13}, u"сайта", 11, false},
    {u"Label7", {128, 312, 44, 13}, u"Громов", 11, false},
    {u"Label8", {128, 264, 55, 13}, u"Дмитрий", 11, false},
    {u"Label9", {128, 288, 31, 13}, u"Ильич", 11, false},
}};
// clang-format on

inline constexpr QColor kHeadingBand{0, 255, 255}; // aqua behind Label1

inline constexpr QRect kImage1{64, 256, 51, 75}; // credits picture
inline constexpr QRect kImage2{72, 104, 97, 89}; // startup picture
inline constexpr QRect kEdit1{144, 48, 33, 21};
inline constexpr QRect kMemo1{240, 48, 385, 345};
inline constexpr QSize kButtonSize{33, 17};

struct BaseButtonLayout {
    int base;
    QPoint topLeft;
};

// Button1 .. Button26: a column at x 192 every 24 px, whose last button
// starts the row along the bottom at y 408, every 40 px.
inline constexpr std::array<BaseButtonLayout, 26> kBaseButtons{{
    {2, {192, 48}},   {3, {192, 72}},   {5, {192, 96}},   {7, {192, 120}},  {11, {192, 144}}, {13, {192, 168}},
    {17, {192, 192}}, {19, {192, 216}}, {23, {192, 240}}, {29, {192, 264}}, {31, {192, 288}}, {37, {192, 312}},
    {41, {192, 336}}, {43, {192, 360}}, {47, {192, 384}}, {53, {192, 408}}, {59, {232, 408}}, {61, {272, 408}},
    {67, {312, 408}}, {71, {352, 408}}, {73, {392, 408}}, {79, {432, 408}}, {83, {472, 408}}, {89, {512, 408}},
    {91, {552, 408}}, {97, {592, 408}},
}};

// Memo1 stands in the tab order between Button12 and Button13.
inline constexpr std::size_t kButtonsBeforeMemo = 12;

inline constexpr int kTimerIntervalMs = 10;

} // namespace layout
