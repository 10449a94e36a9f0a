# Sources (paths from the project root) that compile on their own instead of in a unity batch
# (kantorel_unity_sources): each defines a file-local name that another source of its target
# defines too. Renaming the helper lets a file rejoin the batches.
set(KANTOREL_UNITY_ALONE
  app/dialogs/Splash.cpp
  app/program/RecordingCommands.cpp
  app/program/SongCommands.cpp
  midi/convert/MidiEventBuilders.cpp
  midi/convert/MidiOrnamentGroups.cpp
  midi/convert/MidiPlaybackStyles.cpp
  midi/convert/MidiTempoGroups.cpp
  midi/convert/NotesToScore.cpp
  midi/model/MidiOperations.cpp
  platform/gdi/GdiState.cpp
  platform/ui/CommonDialogsPrint.cpp
  platform/ui/ControlToolTip.cpp
  platform/ui/ControlTrackbar.cpp
  platform/ui/Dialog.cpp
  platform/ui/DocView.cpp
  platform/ui/Input.cpp
  platform/ui/PropertySheet.cpp
  render/draw/SpanPrimitives.cpp
  render/draw/SymbolPrimitives.cpp
  score/elements/KeySignatureChunk.cpp
  score/elements/StemTools.cpp
  score/model/MeasureContent.cpp
  score/spanning/BeamChunk.cpp
  score/spanning/CrescendoChunk.cpp
  score/spanning/HairpinChunk.cpp
  score/spanning/SlurChunk.cpp
  score/spanning/TieChunk.cpp
  undo/core/ScoreAtomOperation.cpp
  undo/ops/MeasureChunkOperations.cpp
  undo/ops/SymbolOperations.cpp
  view/ScoreViewScan.cpp
)
