// Stands until this subsystem's sources arrive; an object library needs one source.
