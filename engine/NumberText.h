#pragma once
// Numbers at the start of a text, read the way the encoder's console and the grid write them:
// in the C locale, whatever the user's locale.
#include <QString>
#include <QStringView>

// The leading whole number: blanks skipped, an optional sign, decimal digits up to the first
// other character; 0 without one (ok false). Held within the int range.
int LeadingInt(QStringView text, bool* ok = nullptr);

// The leading decimal number ("12", "-1.5", "2.5e3"): blanks skipped, "." as the decimal
// point; 0 without one or for one out of range (ok false).
double LeadingNumber(QStringView text, bool* ok = nullptr);

// v with "%0.1f" in the C locale, rounded as printf rounds.
QString FormatTenths(double v);
