/*
 * Derives the window-side names and words of the conversion modes. Classic groups and modes take
 * their names and places from the tables, while newer ones get names built from their source and
 * target. Source words come from the group's name and target words from the target's names, so a
 * mode's picture names, dialog names and captions all follow the same pair.
 */
#include "app/ModeControls.h"

namespace tonvera::app {

static QString sourceOf(const modes::FileMode& mode) { return QString::fromLatin1(mode.group->name); }
static QString targetOf(const modes::FileMode& mode) { return QString::fromLatin1(modes::namesOf(mode.target).name); }

QString modeWords(const modes::FileMode& mode)
{
    return sourceOf(mode) + QStringLiteral(" TO ") + targetOf(mode);
}

QString cdModeWords(const modes::CdMode& mode)
{
    const QString format = QString::fromLatin1(modes::namesOf(mode.target).name);
    // Opus is spelled out here rather than taken from the format names, which serve every other
    // target.
    return QStringLiteral("CD to ") + (mode.target == modes::Target::Opus ? QStringLiteral("Opus") : format);
}

int entryTopOf(const modes::FileMode& mode)
{
    // The place is the number of classic modes before this one that share its group. For example,
    // the third MP3 mode has two before it, giving place 2 and top 580.
    size_t place = 0;
    for (const modes::FileMode& earlier : modes::classicModes().first(modes::indexOf(mode)))
        place += earlier.group == mode.group;
    return MenuEntryTops[place];
}

ModePictures picturesOf(const modes::FileMode& mode)
{
    const QString pair = sourceOf(mode) + targetOf(mode);
    if (isClassic(mode)) {
        const ModeControls& c = controlsOf(mode);
        return {QStringLiteral("pic") + pair, c.indicatorWidth, QString::fromLatin1(c.dropHint)};
    }
    // Newer modes share one indicator width and a drop hint named by the same source-target pair.
    return {QStringLiteral("pic") + pair, 2040, QStringLiteral("picDrag") + pair};
}

OpenDialogNames openDialogOf(const modes::SourceGroup& group)
{
    if (isClassic(group))
        return {QString::fromLatin1(controlsOf(group).dialog), QString::fromLatin1(controlsOf(group).dialogTitle)};
    const QString name = QString::fromLatin1(group.name);
    // Newer groups get names built from the group's own name, since the table holds only the
    // classic four.
    return {QStringLiteral("CD") + name, QStringLiteral("Select %1 File(s)").arg(name)};
}

QString dropHintWords(const modes::FileMode& mode)
{
    const QString source = sourceOf(mode);
    // The second line lowercases both names into extensions, so MP3 to WAV shows .mp3 and .wav.
    return QStringLiteral("Drag %1 files here\n.%2 \u00BB .%3")
        .arg(source, source.toLower(), targetOf(mode).toLower());
}

} // namespace tonvera::app
