/*
 * Draws through Fusion, but gives it a brighter window colour while a listed field element is
 * painted. The two overrides choose the elements, OutlinedWindow changes the option's palette
 * around one base call, and outlineSource works out the colour to lend.
 */
#include "fieldstyle.h"

#include <QStyleOption>
#include <algorithm>

#include "theme.h"

namespace theme {
namespace {

// Fusion divides the window colour's value by 1.4 for outlines, so this multiplies first: 150
// becomes 210 and is drawn as 150. From 183 on the product passes 255, the end of the HSV range,
// and is capped.
QColor outlineSource() {
    const QColor edge = color(Edge);
    return QColor::fromHsv(edge.hsvHue(), edge.hsvSaturation(),
                           std::min(255, qRound(edge.value() * 1.4)));
}

// Swaps the option's window colour for the outline source while one element is drawn.
class OutlinedWindow {
  public:
    explicit OutlinedWindow(const QStyleOption* option)
        : option_(const_cast<QStyleOption*>(option)), saved_(option->palette) {
        option_->palette.setColor(QPalette::Window, outlineSource());
    }
    // The option belongs to the caller, so its palette is put back as soon as the element is
    // drawn.
    ~OutlinedWindow() { option_->palette = saved_; }
    OutlinedWindow(const OutlinedWindow&) = delete;
    OutlinedWindow& operator=(const OutlinedWindow&) = delete;

  private:
    QStyleOption* option_;
    QPalette saved_;
};

}  // namespace

FieldStyle::FieldStyle(QStyle* fusion) : QProxyStyle(fusion) {}

void FieldStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const {
    if (control == CC_SpinBox || control == CC_ComboBox) {
        OutlinedWindow outlined(option);
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void FieldStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    if (element == PE_FrameLineEdit || element == PE_PanelLineEdit ||
        element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton) {
        OutlinedWindow outlined(option);
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

}  // namespace theme
