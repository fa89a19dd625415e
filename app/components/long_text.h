#pragma once

#include <QString>
#include <Qt>

class QComboBox;
class QLabel;
class QStyleOptionComboBox;

namespace talvex {

// Texts that come from the operator, a file or a peer (origins, printer names,
// a phone number) can be any length; none of them may widen a page until its
// controls leave the window.

// Shows `label`'s text on one line, elided where it does not fit; the whole
// text is its accessible name and, while elided, its tooltip. The label then
// asks for no width of its own. Call after its text is set.
void elideLongText(QLabel* label, Qt::TextElideMode mode = Qt::ElideRight);

// For word-wrapped labels: a zero-width break opportunity inside every run of
// more than `longestRun` characters without one, so a long name wraps instead
// of setting the label's minimum width.
QString breakableText(const QString& text, int longestRun = 24);

// Every entry of `box` carries its whole text as tooltip and accessible text
// (the list elides it).
void describeComboEntries(QComboBox* box);

// The closed box's text, elided to the room its style leaves for it.
QString elidedComboText(const QComboBox* box, const QStyleOptionComboBox& option);

}  // namespace talvex
