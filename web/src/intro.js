// The intro tour's state. While the tour runs, typed value entry is refused and
// the orbit controls stay off (the tour moves the camera itself).
export let introActive = false;
