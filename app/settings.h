#pragma once

#include <QString>

// The per-user settings store: string values under (application, section, key), kept by
// QSettings in ~/.config/<application>/<section>.conf, group <section>.

// Returns the stored value, or defaultValue when the key is absent. Never creates anything.
QString GetSetting(const QString& application, const QString& section, const QString& key,
                   const QString& defaultValue);
// Stores value, creating what is needed and replacing an earlier value. Throws tabvance::Error
// when the store cannot be written.
void SaveSetting(const QString& application, const QString& section, const QString& key,
                 const QString& value);

// The program keeps everything under this application and section.
inline const QString kSettingsApplication = QStringLiteral("Orlwyn");
inline const QString kSettingsSection = QStringLiteral("Tabvance");
