// Fusion with field outlines in the theme's edge colour.
#pragma once

#include <QProxyStyle>

namespace theme {

// Fusion derives the outline of spin boxes, combo boxes, line edits, check boxes and radio
// buttons by darkening the window colour. While it draws those, the window colour is
// replaced by a lighter edge colour, so the outline comes out in the edge colour itself.
class FieldStyle : public QProxyStyle {
    Q_OBJECT
  public:
    explicit FieldStyle(QStyle* fusion);
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace theme
