/*
 * Builds the two palettes by copying the application palette and overwriting the same 18 roles in
 * each. Because the roles match, switching from one palette to the other leaves no colour of the
 * first behind; a role added to one belongs in the other too. Roles not set here, such as
 * LinkVisited, keep the value of the application palette. Order matters: a write to All covers
 * every colour group, so a Disabled or Inactive entry has to come after the All entry of its role.
 */
#include "app/theme/palettes.h"

#include <QGuiApplication>

namespace {

// Stores a solid brush, so a textured brush in the starting palette does not survive for this
// role.
void Set(QPalette& p, QPalette::ColorGroup group, QPalette::ColorRole role, const QColor& colour) {
    p.setBrush(group, role, QBrush(colour, Qt::SolidPattern));
}

}  // namespace

QPalette MakeDarkPalette() {
    QPalette p = QGuiApplication::palette();
    // All three channels are 55, below the limit of 128 in StyleFusion::IsDarkPalette. A channel
    // of 128 or more would turn off the dark drawing of that style.
    const QColor window(0x37, 0x37, 0x37);
    const QColor base(0x23, 0x23, 0x23);
    const QColor link(0x2a, 0x82, 0xda);
    Set(p, QPalette::All, QPalette::Window, window);
    Set(p, QPalette::All, QPalette::WindowText, Qt::white);
    Set(p, QPalette::All, QPalette::Base, base);
    Set(p, QPalette::All, QPalette::AlternateBase, window);
    Set(p, QPalette::All, QPalette::ToolTipText, Qt::black);
    Set(p, QPalette::All, QPalette::ToolTipBase, QColor(0xf6, 0xf6, 0xf6));
    Set(p, QPalette::All, QPalette::Text, Qt::white);
    Set(p, QPalette::All, QPalette::Button, window);
    Set(p, QPalette::All, QPalette::ButtonText, Qt::white);
    Set(p, QPalette::All, QPalette::BrightText, Qt::red);
    Set(p, QPalette::All, QPalette::Link, link);
    Set(p, QPalette::All, QPalette::Highlight, link);
    Set(p, QPalette::All, QPalette::HighlightedText, Qt::white);
    Set(p, QPalette::Disabled, QPalette::Text, Qt::darkGray);
    Set(p, QPalette::Disabled, QPalette::Button, QColor(0x53, 0x53, 0x53));
    Set(p, QPalette::Disabled, QPalette::WindowText, Qt::darkGray);
    Set(p, QPalette::Disabled, QPalette::ButtonText, Qt::darkGray);
    // The order of brightness is turned round against the light palette: Light (0x23) is darker
    // than Window (0x37), and Shadow is white.
    Set(p, QPalette::All, QPalette::Light, base);
    Set(p, QPalette::All, QPalette::Midlight, QColor(0x30, 0x30, 0x30));
    Set(p, QPalette::All, QPalette::Mid, QColor(0x28, 0x28, 0x28));
    Set(p, QPalette::All, QPalette::Dark, QColor(0x28, 0x28, 0x28));
    Set(p, QPalette::All, QPalette::Shadow, Qt::white);
    return p;
}

QPalette MakeLightPalette() {
    QPalette p = QGuiApplication::palette();
    const QColor grey(0x78, 0x78, 0x78);
    const QColor button(0xf0, 0xf0, 0xf0);
    Set(p, QPalette::All, QPalette::Window, QColor(0xf6, 0xf6, 0xf6));
    Set(p, QPalette::All, QPalette::WindowText, Qt::black);
    Set(p, QPalette::Disabled, QPalette::WindowText, grey);
    Set(p, QPalette::All, QPalette::Base, Qt::white);
    Set(p, QPalette::Disabled, QPalette::Base, button);
    Set(p, QPalette::All, QPalette::AlternateBase, QColor(0xf6, 0xf6, 0xf6));
    Set(p, QPalette::All, QPalette::ToolTipText, Qt::black);
    Set(p, QPalette::All, QPalette::ToolTipBase, Qt::white);
    Set(p, QPalette::All, QPalette::Text, Qt::black);
    Set(p, QPalette::Disabled, QPalette::Text, grey);
    Set(p, QPalette::All, QPalette::Button, button);
    Set(p, QPalette::Disabled, QPalette::Button, button);
    Set(p, QPalette::All, QPalette::ButtonText, Qt::black);
    Set(p, QPalette::Disabled, QPalette::ButtonText, grey);
    Set(p, QPalette::All, QPalette::BrightText, Qt::black);
    Set(p, QPalette::All, QPalette::Link, QColor(0x2a, 0x82, 0xda));
    Set(p, QPalette::All, QPalette::Highlight, QColor(0x00, 0x78, 0xd7));
    // In an inactive window the selection fades to light grey. The black HighlightedText set for
    // the same group belongs to it, since white text would hardly show on 0xf0.
    Set(p, QPalette::Inactive, QPalette::Highlight, button);
    Set(p, QPalette::All, QPalette::HighlightedText, Qt::white);
    Set(p, QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    Set(p, QPalette::All, QPalette::Light, Qt::white);
    Set(p, QPalette::All, QPalette::Midlight, QColor(0xe3, 0xe3, 0xe3));
    Set(p, QPalette::Disabled, QPalette::Midlight, QColor(0xf7, 0xf7, 0xf7));
    Set(p, QPalette::All, QPalette::Dark, QColor(0xa0, 0xa0, 0xa0));
    Set(p, QPalette::All, QPalette::Mid, QColor(0xa0, 0xa0, 0xa0));
    Set(p, QPalette::All, QPalette::Shadow, QColor(0x69, 0x69, 0x69));
    Set(p, QPalette::Disabled, QPalette::Shadow, Qt::black);
    return p;
}
