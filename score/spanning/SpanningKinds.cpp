#include "score/spanning/SpanningKinds.h"

void RegisterSpanningKinds(QsnCreatorMap& creators)
{
    // One call per group of kinds, each defined beside its kinds.
    RegisterArcKinds(creators);
    RegisterBeamKinds(creators);
    RegisterGlissTremoloKinds(creators);
    RegisterOrnamentLineKinds(creators);
    (void)creators;
    RegisterDynamicsKinds(creators);
    RegisterPedalOssiaKinds(creators);
}
