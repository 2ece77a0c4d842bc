import { createContext, useContext, useMemo, useState, type ReactNode } from 'react';

interface LoginDialog {
  open: boolean;
  openLogin(): void;
  closeLogin(): void;
}

const LoginDialogContext = createContext<LoginDialog | null>(null);

export function LoginDialogProvider({ children }: { children: ReactNode }) {
  const [open, setOpen] = useState(false);
  const value = useMemo<LoginDialog>(
    () => ({ open, openLogin: () => setOpen(true), closeLogin: () => setOpen(false) }),
    [open],
  );
  return <LoginDialogContext.Provider value={value}>{children}</LoginDialogContext.Provider>;
}

export function useLoginDialog(): LoginDialog {
  const dialog = useContext(LoginDialogContext);
  if (!dialog) throw new Error('useLoginDialog outside LoginDialogProvider');
  return dialog;
}
