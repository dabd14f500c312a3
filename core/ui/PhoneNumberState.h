#pragma once

#include "core/async/Future.h"
#include "core/utils/CountryInfoModel.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace pellum::ui {

//! \brief The logic of the phone input: splits a complete number into country and local
//! digits, writes the combined number back on every change, and validates it.
//!
//! The combined number is the selected country's dial code without "+" followed by the
//! local digits, with no separator; the empty text when there are no local digits.
class PhoneNumberState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    //! The caller's complete number: read at start and whenever set to a number that
    //! differs from the combined one; written on every edit.
    Q_PROPERTY(QString fullNumber READ fullNumber WRITE setFullNumber NOTIFY fullNumberChanged)
    Q_PROPERTY(QString localNumber READ localNumber NOTIFY changed)
    Q_PROPERTY(QString countryCode READ countryCode NOTIFY changed)
    Q_PROPERTY(QString phoneCode READ phoneCode NOTIFY changed)
    Q_PROPERTY(QString flag READ flag NOTIFY changed)
    Q_PROPERTY(int maxLength READ maxLength NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool initializing READ initializing NOTIFY changed)
    Q_PROPERTY(QString label MEMBER m_label NOTIFY changed)
    Q_PROPERTY(bool required MEMBER m_required NOTIFY changed)

public:
    explicit PhoneNumberState(QObject* parent = nullptr);
    ~PhoneNumberState() override;

    static QString combine(const std::optional<QString>& phoneCode, const QString& local);
    //! The local digits of \a digits once the country's dial code is taken off the front.
    static QString localPart(const QString& digits, const std::optional<QString>& phoneCode);
    //! The length and digit rules of the form validators, then the numbering plan: a
    //! number the plan does not know is refused.
    static Future<std::optional<QString>> validate(QString combined, QString label, bool required);

    QString fullNumber() const { return m_full; }
    void setFullNumber(const QString& number);
    QString localNumber() const { return m_local; }
    QString countryCode() const { return m_country.code; }
    QString phoneCode() const { return m_country.phoneCode.value_or(QString()); }
    QString flag() const { return m_country.flag.value_or(QString()); }
    int maxLength() const;
    QString errorText() const { return m_error.value_or(QString()); }
    bool initializing() const { return m_initializing; }
    QString combined() const { return combine(m_country.phoneCode, m_local); }

    //! Loads the countries and splits the complete number; the split's country wins.
    Q_INVOKABLE void start();
    //! The local number as typed (only digits are kept, up to the country's maximum).
    Q_INVOKABLE void editLocal(const QString& text);
    Q_INVOKABLE void chooseCountry(const QString& code);
    Future<void> started() const { return m_started; }

signals:
    void fullNumberChanged();
    void changed();
    //! Every change of country or local number, with the combined number.
    void edited(const QString& number);

private:
    Future<void> run();
    Future<void> split(QString number);
    void write();
    void revalidate();

    QString m_full;
    QString m_local;
    utils::CountryInfoModel m_country;
    std::optional<QString> m_error;
    bool m_initializing = true;
    QString m_label;
    bool m_required = false;
    int m_validation = 0;
    Future<void> m_started = Future<void>::ready();
};

} // namespace pellum::ui
