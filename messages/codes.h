#pragma once

#include <cstdint>

namespace trax {

// The catalogue's codes that the programs report by name, in the
// catalogue's order (messages.cpp holds the texts): the image container's
// own codes, negative (as exit values 65535 and down), then those of the
// drives and of the program. The DOS error codes of the file services are
// the file seam's words and are named with it (platform/file_system.h).
inline constexpr int16_t kErrInvalidImage = -1;     // "Ungültiger Diskettenabzug %s"
inline constexpr int16_t kErrInvalidFats = -2;      // "Ungültige File Allocation Tables"
inline constexpr int16_t kErrImageReadFailed = -4;  // "Fehler beim Lesen aus dem Diskettenabzug %s"
inline constexpr int16_t kErrImageWriteFailed =
    -5;                                        // "Fehler beim Schreiben in den Diskettenabzug %s"
inline constexpr int16_t kErrNoMemory = -536;  // 65000, "Ungenügender Arbeitsspeicher"
inline constexpr int16_t kCodeInvalidDrive = 15;      // "Ungültiges Laufwerk %s"
inline constexpr int16_t kCodeDiskWriteFailed = 101;  // "Schreibfehler auf Diskette/Platte %s"
inline constexpr int16_t kCodeDriveNotReady = 152;    // "Laufwerk %s nicht bereit"

// Codes without a row of their own, reported as "Unbekannter Fehler".
inline constexpr int16_t kCodeNoTrackBuffer = 8;    // the copy's track buffer could not be had
inline constexpr int16_t kCodeUnknownFailure = -9;  // 65527: a drive failure without a code
// A failure that came without a code: never 0, never success.
inline constexpr uint16_t kErrNoCode = 60000;

}  // namespace trax
