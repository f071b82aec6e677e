#pragma once

#include <QValidator>

// Checks and tidies the text of an address field with the input mask
// "xxx.xxx.xxx.xxx; ": four groups of up to three characters, each a number
// from 0 to 255 or, from group `firstWildcardOctet` (zero-based) on, "*".
// A "." typed inside a group closes that group and moves to the next.
class IPV4Validator : public QValidator
{
    Q_OBJECT

public:
    // 2: "*" allowed in the third and fourth group; 3: only in the fourth;
    // 4: nowhere.
    explicit IPV4Validator(int firstWildcardOctet, QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;

    // The input mask the validated fields carry.
    static QString inputMask() { return QStringLiteral("xxx.xxx.xxx.xxx; "); }

private:
    int firstWildcardOctet;
};
