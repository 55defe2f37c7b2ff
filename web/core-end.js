return createLinetrailCore;
}
