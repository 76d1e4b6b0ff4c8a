pragma Singleton
import QtQuick

// The one light look of the application: palette, typeface, text styles and the
// defaults of the styled controls in this module.
QtObject {
    id: theme

    readonly property string fontFamily: "Vazirmatn"

    // Palette (light brightness).
    readonly property QtObject light: QtObject {
        readonly property color primary: "#1294F2"
        readonly property color textOnPrimary: "#FFFFFF"
        readonly property color primaryContainer: "#D7EEFF"
        readonly property color textOnPrimaryContainer: "#063A66"
        readonly property color secondary: "#64748B"
        readonly property color textOnSecondary: "#FFFFFF"
        readonly property color secondaryContainer: "#E8ECF2"
        readonly property color textOnSecondaryContainer: "#1C1D21"
        readonly property color tertiary: "#22C55E"
        readonly property color textOnTertiary: "#FFFFFF"
        readonly property color error: "#EF4444"
        readonly property color textOnError: "#FFFFFF"
        readonly property color surface: "#FFFFFF"
        readonly property color textOnSurface: "#1C1D21"
        readonly property color textOnSurfaceVariant: "#6B7280"
        readonly property color outline: "#D9DBE0"
        readonly property color outlineVariant: "#E6E8EC"
        readonly property color shadow: "#0F172A"
        readonly property color scrim: "#0F172A"
        readonly property color inverseSurface: "#1E293B"
        readonly property color textOnInverseSurface: "#F8FAFC"
        readonly property color inversePrimary: "#93C5FD"
        readonly property color surfaceTint: "transparent"
        readonly property color pageBackground: "#EFF1F6"
        readonly property color divider: "#E6E8EC"
    }

    // Shortcuts and the fixed colours shared across pages.
    readonly property color primary: light.primary
    readonly property color textOnPrimary: light.textOnPrimary
    readonly property color primaryContainer: light.primaryContainer
    readonly property color pageBackground: light.pageBackground
    readonly property color surface: light.surface
    readonly property color divider: light.divider
    readonly property color outline: light.outline
    readonly property color errorColor: light.error
    readonly property color darkBlue: "#0B7AD4"
    readonly property color textDark: "#1C1D21"
    readonly property color greyText: "#6B7280"
    readonly property color badgeRed: "#E11D48"
    readonly property color errorRed: "#CF222E"
    readonly property color amber: "#F59E0B"
    readonly property color avatarGrey: "#EFF1F6"

    // Colours of one role each, named for where they are used.
    readonly property color success: light.tertiary                 // completed lessons, checks
    readonly property color paidText: "#16A34A"                     // a "paid" status line
    readonly property color ownedBadgeFill: Qt.rgba(0.96, 0.62, 0.04, 0.14) // amber tint
    readonly property color ownedBadgeText: "#B45309"
    readonly property color chipHover: "#F5F7FA"
    readonly property color rowHover: "#FAFBFD"
    readonly property color lessonRowHover: "#F5F8FC"
    readonly property color lockedFill: "#E5E7EB"                   // a lesson that cannot be played
    readonly property color summaryFill: "#F7F9FC"                  // the progress summary card
    readonly property color progressTrack: light.pageBackground
    readonly property color imagePlaceholder: light.pageBackground  // behind a picture still loading
    // Support tickets: an unread card, and the two sides of a thread.
    readonly property color unreadTicketFill: "#F3F9FF"
    readonly property color studentBubble: "#F1F3F6"
    readonly property color staffBubble: "#EAF5FE"

    // The lesson player: dark, with the brand blue as its accent.
    readonly property QtObject player: QtObject {
        readonly property color accent: theme.primary
        readonly property color background: "#0B1220"
        readonly property color sheet: "#111827"
        readonly property color dialog: "#1F2937"
        readonly property color dialogBorder: Qt.rgba(1, 1, 1, 0.08)
        readonly property real dialogRadius: 20
        readonly property color scrim: Qt.rgba(0, 0, 0, 0.55)          // behind a dialog
        readonly property color notice: theme.light.inverseSurface
        readonly property color noticeText: theme.light.textOnInverseSurface
        readonly property color text: "#FFFFFF"
        readonly property color done: theme.light.tertiary
        readonly property color leakBarBackground: "#E6000000"      // black at 90 %
        readonly property color errorText: "#FCA5A5"                // readable on the dark dialog
    }

    // Text styles: every one in Vazirmatn, body and display text in #1C1D21.
    readonly property font displayLarge: Qt.font({ family: fontFamily, pixelSize: 57 })
    readonly property font displayMedium: Qt.font({ family: fontFamily, pixelSize: 45 })
    readonly property font displaySmall: Qt.font({ family: fontFamily, pixelSize: 36 })
    readonly property font headlineLarge: Qt.font({ family: fontFamily, pixelSize: 32 })
    readonly property font headlineMedium: Qt.font({ family: fontFamily, pixelSize: 28 })
    readonly property font headlineSmall: Qt.font({ family: fontFamily, pixelSize: 24 })
    readonly property font titleLarge: Qt.font({ family: fontFamily, pixelSize: 22 })
    readonly property font titleMedium: Qt.font({ family: fontFamily, pixelSize: 16, weight: Font.Medium })
    readonly property font titleSmall: Qt.font({ family: fontFamily, pixelSize: 14, weight: Font.Medium })
    readonly property font bodyLarge: Qt.font({ family: fontFamily, pixelSize: 16 })
    readonly property font bodyMedium: Qt.font({ family: fontFamily, pixelSize: 14 })
    readonly property font bodySmall: Qt.font({ family: fontFamily, pixelSize: 12 })
    readonly property font labelLarge: Qt.font({ family: fontFamily, pixelSize: 14, weight: Font.Medium })
    readonly property font labelMedium: Qt.font({ family: fontFamily, pixelSize: 12, weight: Font.Medium })
    readonly property font labelSmall: Qt.font({ family: fontFamily, pixelSize: 11, weight: Font.Medium })
    readonly property color bodyColor: textDark
    readonly property color displayColor: textDark

    // Cards: white, flat, radius 20; a soft shadow is the card's own decoration.
    readonly property QtObject card: QtObject {
        readonly property color color: "#FFFFFF"
        readonly property real radius: 20
        readonly property color shadowColor: Qt.rgba(0, 0, 0, 0.10)
    }

    // Icon buttons.
    readonly property QtObject iconButton: QtObject {
        readonly property color iconColor: "#1C1D21"
        readonly property color background: "transparent"
    }

    // Switches.
    readonly property QtObject switchStyle: QtObject {
        readonly property color thumbOn: "#FFFFFF"
        readonly property color thumbOff: "#94A3B8"
        readonly property color trackOn: theme.primary
        readonly property color trackOff: "#E2E8F0"
    }

    // Text fields.
    readonly property QtObject field: QtObject {
        readonly property color fill: "#FFFFFF"
        readonly property real paddingH: 16
        readonly property real paddingV: 14
        readonly property color labelColor: "#6B7280"
        readonly property color hintColor: "#6B7280"
        readonly property color iconColor: "#6B7280"
        readonly property real radius: 14
        readonly property color border: "#D7DCE5"
        readonly property real borderWidth: 1
        readonly property color focusedBorder: theme.primary
        readonly property real focusedBorderWidth: 1.6
        readonly property color disabledBorder: "#E6E8EC"
        readonly property color errorBorder: "#CF222E"
    }

    // Filled and text buttons.
    readonly property QtObject button: QtObject {
        readonly property color fill: theme.primary
        readonly property color text: "#FFFFFF"
        readonly property real paddingH: 20
        readonly property real paddingV: 14
        readonly property real radius: 14
        readonly property color textButtonColor: theme.primary
    }

    readonly property color progressColor: primary

    // List tiles and app bars.
    readonly property color listTileIcon: "#6B7280"
    readonly property color listTileText: "#1C1D21"
    readonly property color appBarColor: "#FFFFFF"
    readonly property color appBarText: "#1C1D21"

    // Motion.
    readonly property int themeAnimationMs: 200

    // The keyboard focus ring: drawn outside the focused control, a gap away,
    // so it never hides the control's own border; the light variant is for
    // the player's dark surfaces.
    readonly property color focusRing: "#0B7AD4"
    readonly property color focusRingOnDark: "#93C5FD"
    readonly property real focusRingWidth: 2
    readonly property real focusRingGap: 2
}
