/*
 * Reads and writes string settings through a QSettings store opened anew for each call, keyed as
 * section/key under the application and section names.
 */
#include "app/settings.h"

#include "common/error.h"

#include <QSettings>

namespace {

// Section and key joined by a slash put the key in a group named after the section.
QString storeKey(const QString& section, const QString& key) { return section + QLatin1Char('/') + key; }

} // namespace

QString GetSetting(const QString& application, const QString& section, const QString& key,
                   const QString& defaultValue) {
    const QSettings store(QSettings::NativeFormat, QSettings::UserScope, application, section);
    const QVariant value = store.value(storeKey(section, key));
    return value.isValid() ? value.toString() : defaultValue;
}

void SaveSetting(const QString& application, const QString& section, const QString& key,
                 const QString& value) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, application, section);
    store.setValue(storeKey(section, key), value);
    store.sync();
    // sync() writes at once, so a failure surfaces here; an access error reads as denied and any
    // other status as a damaged file.
    if (store.status() != QSettings::NoError)
        throw tabvance::Error(
            "The setting \"" + key.toStdString() + "\" cannot be saved to " + store.fileName().toStdString() +
            (store.status() == QSettings::AccessError ? ": access denied" : ": the file is damaged"));
}
