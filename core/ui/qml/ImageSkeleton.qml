import QtQuick
import Pellum.Ui

// The image-shaped loading placeholder: a box with a picture glyph and the shimmer.
AppSkeleton {
    property real radius: 8
    variant: AppSkeleton.Image
    animation: AppSkeleton.Shimmer
    borderRadius: radius
    period: 1500
}
