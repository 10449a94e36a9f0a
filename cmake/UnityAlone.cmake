# Sources (paths from the project root) that compile on their own instead of in a unity batch
# (kantorel_unity_sources): each defines a file-local name that another source of its target
# defines too. Renaming the helper lets a file rejoin the batches.
set(KANTOREL_UNITY_ALONE
  platform/ui/CommonDialogsPrint.cpp
  platform/ui/ControlToolTip.cpp
  platform/ui/ControlTrackbar.cpp
  platform/ui/Dialog.cpp
  platform/ui/DocView.cpp
  platform/ui/Input.cpp
  platform/ui/PropertySheet.cpp
  score/elements/KeySignatureChunk.cpp
  score/elements/StemTools.cpp
  score/model/MeasureContent.cpp
  score/spanning/BeamChunk.cpp
  score/spanning/CrescendoChunk.cpp
  score/spanning/HairpinChunk.cpp
  score/spanning/SlurChunk.cpp
  score/spanning/TieChunk.cpp
  undo/ops/MeasureChunkOperations.cpp
  undo/ops/SymbolOperations.cpp
  view/ScoreViewScan.cpp
)

# Sources batched only with the sources of the same group of their target (<path>=<group>; every
# other source is in group 0): each defines a file-local name (helper, fixture, constant) that a
# source of another group defines too. A new clash shows as a redefinition error in a unity batch:
# rename the helper, or give the newer file the lowest group number in which it compiles. Test
# sources whose fixtures and helpers share short names with other tests keep their whole body in a
# namespace named after the file instead (namespace trill_members_test { ... } in
# TrillMembersTest.cpp), so they batch with every other test.
set(KANTOREL_UNITY_GROUPS
)
