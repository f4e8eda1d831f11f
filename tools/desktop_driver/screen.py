"""What a screenshot of the window shows of the credits."""

from dataclasses import dataclass


@dataclass(frozen=True)
class Credits:
    """What a screenshot shows of the credits: pixels of Image1 that are not
    background, and dark (text) pixels in the title labels and in the name
    labels."""
    picture: int
    titles: int
    names: int

    def __str__(self):
        return f"{self.picture} {self.titles} {self.names}"

    def shown(self, layout):
        """The picture covers its box, and the labels beside and below it have text."""
        image = layout.image1
        return self.picture > image.w * image.h * 9 // 10 and self.titles > 20 and self.names > 20


HIDDEN = Credits(0, 0, 0)


def credits_in(shot, layout):
    """The credits in SHOT, a Pillow image of layout.credits_box()."""
    box = layout.credits_box()
    pixels = shot.load()
    picture = titles = names = 0
    for y in range(box.y, box.bottom):
        for x in range(box.x, box.right):
            pixel = pixels[x - box.x, y - box.y]
            if layout.image1.contains(x, y):
                picture += pixel != layout.background
            # Text is dark in all three channels.
            elif max(pixel) < 0x80:
                titles += layout.credit_titles.contains(x, y)
                names += layout.credit_names.contains(x, y) and not layout.credit_titles.contains(x, y)
    return Credits(picture, titles, names)
